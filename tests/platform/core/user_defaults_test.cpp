/*
 * Checks a layered settings store against real files in a temporary configuration folder. The
 * fixture points XDG_CONFIG_HOME at that folder and sends the log sink to g_reports, so a test can
 * compare the values in memory, the bytes on disk, the files moved aside and the messages. The
 * usual path is to put a file in place, build a UserDefaults, change it, call synchronize() and
 * read the result back with PropertyList::readFile(). The reports are shared by the whole process,
 * so loops over cases clear them, and mostly the folder too, before counting.
 */
#include "core/user_defaults.h"

#include "core/log_sink.h"
#include "core/property_list.h"
#include "expanding_plists.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using velmor::Array;
using velmor::Date;
using velmor::Dictionary;
using velmor::PropertyList;
using velmor::PropertyListFormat;
using velmor::UserDefaults;
using velmor::Value;
using velmor::test::ScopedEnv;

namespace {

// Serves as both the domain name and the stem of its file, which is this name plus .plist in the
// configuration folder.
const QString kDomain = QStringLiteral("org.example.velmor-test");

// Runs `body` on a thread that file permissions bind: root gives up its overrides there
// (capabilities are per thread). False when they cannot be given up.
template <class Body>
bool runWithoutPermissionOverrides(Body body)
{
    // Other users are bound by file permissions already, so the body runs directly on the calling
    // thread.
    if (::geteuid() != 0) {
        body();
        return true;
    }
    bool dropped = false;
    // The capabilities are dropped on a helper thread that then ends, so the calling thread keeps
    // them for restoring modes and removing files afterwards.
    std::thread thread([&] {
        // A pid of 0 means the calling thread. Version 3 splits the capability bits over two
        // 32-bit words, hence the array below.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        // Returning early leaves dropped false and the body unrun, which the caller takes as a
        // reason to skip.
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        // The index picks the 32-bit word and the mask the bit in it: CAP_DAC_OVERRIDE is number
        // 1, so word 0 and mask 2. Just the effective set is changed, as that is the one the
        // kernel checks.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        if (::syscall(SYS_capset, &header, data) != 0)
            return;
        dropped = true;
        body();
    });
    // The join comes before dropped is read, so the flag needs no lock.
    thread.join();
    return dropped;
}

// What the settings report through the core log sink (a plain function, hence static).
std::mutex g_reportsMutex;
QStringList g_reports;

// Takes the lock because settings are used from several threads in the concurrency test, and a
// report may come from whichever of them runs into trouble.
void captureReport(const QString& message)
{
    std::lock_guard lock(g_reportsMutex);
    g_reports.append(message);
}

// Each test gets its own configuration folder and collects what the settings report.
class UserDefaultsTest : public testing::Test {
protected:
    UserDefaultsTest()
    {
        // Empties what earlier tests left before the sink is installed, so that counts start from
        // zero.
        clearReports();
        m_previousSink = velmor::setLogSink(&captureReport);
    }
    // The member m_previousSink is still alive here; putting it back keeps later tests from
    // reporting into this list.
    ~UserDefaultsTest() override { velmor::setLogSink(m_previousSink); }

    QString configFolder() const { return m_dir.path() + QStringLiteral("/config"); }
    QString settingsPath() const { return configFolder() + QLatin1Char('/') + kDomain + QStringLiteral(".plist"); }
    // Returns a copy made under the lock, so callers can walk through it while further reports
    // arrive.
    static QStringList reports()
    {
        std::lock_guard lock(g_reportsMutex);
        return g_reports;
    }
    static void clearReports()
    {
        std::lock_guard lock(g_reportsMutex);
        g_reports.clear();
    }
    // Creates missing parent folders with ordinary permissions, so a test about the modes the
    // settings give to new folders must not prepare them with this.
    void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened gives the same empty result as an empty file. Tests that depend
    // on the contents have to check for that.
    static QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QDir::Files leaves out named pipes, so the test that moves a pipe aside lists the folder
    // with QDir::System as well.
    QStringList asideFiles() const { return QDir(configFolder()).entryList({kDomain + QStringLiteral(".plist.corrupt-*")}, QDir::Files); }

    // Must stay before m_config, whose initialiser reads this path. Destruction goes the other
    // way: the environment is restored first, then the folder is removed.
    QTemporaryDir m_dir;
    ScopedEnv m_config{"XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config"))};
    velmor::LogSink m_previousSink = nullptr;
};

TEST_F(UserDefaultsTest, DomainsAreSearchedArgumentPersistentGlobalRegistration)
{
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    ASSERT_TRUE(PropertyList::writeFile(configFolder() + QStringLiteral("/velmor-global.plist"),
                                        Value(Dictionary{{"Shared", "global"}, {"GlobalOnly", "global"}}), PropertyListFormat::Xml,
                                        QFile::ReadOwner | QFile::WriteOwner));

    UserDefaults defaults(kDomain);
    // Shared ends up in all four layers, GlobalOnly and Stored in two each and Registered in one,
    // so the lookups below tell apart the neighbouring steps of the search order.
    defaults.registerDefaults(
        {{"Shared", "registered"}, {"GlobalOnly", "registered"}, {"Stored", "registered"}, {"Registered", "registered"}});
    defaults.setObject(QStringLiteral("Shared"), QStringLiteral("persistent"));
    defaults.setObject(QStringLiteral("Stored"), QStringLiteral("persistent"));
    defaults.setArguments({QStringLiteral("velmor"), QStringLiteral("-Shared"), QStringLiteral("argument")});

    struct Case {
        const char* key;
        const char* expected;
    };
    const Case layered[] = {{"Shared", "argument"}, {"Stored", "persistent"}, {"GlobalOnly", "global"}, {"Registered", "registered"}};
    for (const Case& c : layered)
        EXPECT_EQ(defaults.objectForKey(QString::fromLatin1(c.key)), Value(c.expected)) << c.key;
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("Missing")).isNull());
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (Dictionary{{"Shared", "argument"}, {"Stored", "persistent"}, {"GlobalOnly", "global"}, {"Registered", "registered"}}));

    // Taking a layer away reveals the one below it.
    defaults.setArguments({QStringLiteral("velmor")});
    // The layers come off from the top: without the argument the persistent value shows, and once
    // that is removed, the global one.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Shared")), Value("persistent"));
    defaults.removeObject(QStringLiteral("Shared"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Shared")), Value("global"));
    // Setting a null value acts as a removal, so the registered value shows again and no null is
    // stored.
    defaults.setObject(QStringLiteral("Stored"), Value());
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Stored")), Value("registered"));

    // Registered and global values are never written to the settings file.
    EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary()));
    // Ordinary layering, including removals, reports nothing.
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(UserDefaultsTest, ArgumentsAreReadAsOldStyleText)
{
    UserDefaults defaults(kDomain);
    defaults.setArguments({
        QStringLiteral("-NotAKey"), // the program itself
        QStringLiteral("loose"),
        QStringLiteral("-Lines"),
        QStringLiteral("(Office, \"Home line\")"),
        QStringLiteral("-Server"),
        QStringLiteral("{ host = pbx.example.com; port = 5060; }"),
        QStringLiteral("-DefaultConnection"),
        QStringLiteral("Office"),
        QStringLiteral("-Count"),
        QStringLiteral("42"),
        QStringLiteral("-Offset"),
        QStringLiteral("-5"),
        QStringLiteral("-Greeting"),
        QStringLiteral("hello there"),
        QStringLiteral("-Quoted"),
        QStringLiteral("\"hello there\""),
        QStringLiteral("-Broken"),
        QStringLiteral("(a, b"),
        QStringLiteral("-Empty"),
        QString(),
        QStringLiteral("-Dangling"),
    });

    // The first argument is skipped as the program, and loose is skipped because no key precedes
    // it. After a key the next argument is its value even when it starts with a dash, so -Offset
    // takes -5. The final -Dangling has no value and leaves no entry.
    const Dictionary expected{
        {"Lines", Array{"Office", "Home line"}},
        {"Server", Dictionary{{"host", "pbx.example.com"}, {"port", "5060"}}},
        {"DefaultConnection", "Office"},
        {"Count", "42"}, // numbers stay strings
        {"Offset", "-5"},
        {"Greeting", "hello there"}, // not property-list text: the plain string
        {"Quoted", "hello there"},
        {"Broken", "(a, b"},
        {"Empty", ""},
    };
    const Dictionary domain = defaults.argumentDomain();
    EXPECT_EQ(domain, expected);
    // Types are compared separately, so a number that happened to compare equal to its text would
    // still fail.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(domain.value(it.key()).type(), it.value().type()) << qPrintable(it.key());

    // The typed readers read through the string values.
    EXPECT_TRUE(domain.value(QStringLiteral("Count")).isString());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Count")), 42);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Offset")), -5);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("DefaultConnection")), QStringLiteral("Office"));
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("Lines")).size(), 2);
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("Server")).value(QStringLiteral("port")), Value("5060"));
    // Asking for the wrong type converts nothing: the array reader gives an empty array for a
    // dictionary, and the string reader gives nullopt for an array.
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("Server")).isEmpty());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Lines")), std::nullopt);
}

TEST_F(UserDefaultsTest, ChangesReachThePrivateFileAtOnceAndReadBack)
{
    const Dictionary stored{
        {"Flag", true},
        {"Count", 7},
        {"Ratio", 0.25},
        {"Name", "Office line"},
        {"ConnectionDescription",
         Array{Dictionary{{"pluginIdentifier", "org.example.sip"}, {"configuration", Dictionary{{"name", "Office"}}}}}},
    };
    {
        // The inner scope destroys this instance before the file is examined and read again, so
        // the values checked later cannot come from its memory.
        UserDefaults defaults(kDomain);
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
            defaults.setObject(it.key(), it.value());
        // Written after the change, before any synchronize().
        EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(stored));
        EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_TRUE(readBytes(settingsPath()).startsWith("<?xml"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &info), 0);
    // The mask keeps just the permission bits; the file holds the user's settings and is readable
    // and writable by the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The folder was created for the file, private to the user.
    ASSERT_EQ(::stat(QFile::encodeName(configFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A new instance has nothing but the file to take the values from, so this covers the types
    // through a full write and read.
    UserDefaults reread(kDomain);
    EXPECT_EQ(reread.persistentDomain(), stored);
    EXPECT_TRUE(reread.boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(reread.integerForKey(QStringLiteral("Count")), 7);
    EXPECT_DOUBLE_EQ(reread.doubleForKey(QStringLiteral("Ratio")), 0.25);

    // Replaces the whole domain: the five earlier keys vanish from the file instead of being
    // merged with the new one.
    reread.setPersistentDomain({{"Only", "this"}});
    EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary{{"Only", "this"}}));
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(UserDefaultsTest, EveryFolderMadeForTheFileIsPrivate)
{
    const QString deeper = m_dir.path() + QStringLiteral("/deeper");
    // Overrides the fixture's setting until the end of the test. Neither deeper nor deeper/config
    // exists yet, so saving has to create two levels, and both are checked for mode 0700.
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(deeper + QStringLiteral("/config")));
    {
        UserDefaults defaults(kDomain);
        defaults.setObject(QStringLiteral("Key"), QStringLiteral("value"));
        EXPECT_TRUE(defaults.synchronize());
    }
    for (const QString& folder : QStringList{deeper, deeper + QStringLiteral("/config")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
}

TEST_F(UserDefaultsTest, ValuesAPropertyListCannotHoldAreRefused)
{
    UserDefaults defaults(kDomain);
    defaults.setObject(QStringLiteral("Good"), 1);
    // The null sits inside the array; at the top level it would mean removal, as a nested value it
    // has no property-list form.
    defaults.setObject(QStringLiteral("Bad"), Array{1, Value()});
    defaults.setObject(QStringLiteral("Bad"), Dictionary{{"inner", Value()}});
    // Characters the XML file cannot carry, in a value or a key.
    defaults.setObject(QStringLiteral("Bad"), QStringLiteral("bell\u0001"));
    // A lone high surrogate: half of a pair, with no character that could be encoded in the file.
    defaults.setObject(QStringLiteral("Bad"), Array{QString(QChar(0xd800))});
    // QStringLiteral takes its length from the literal, so the NUL stays part of the key; a plain
    // C string would end before it.
    defaults.setObject(QStringLiteral("Bad"), Dictionary{{QStringLiteral("nul\u0000"), 1}});
    defaults.setObject(QStringLiteral("Bad\u001b"), 1);
    // One report for each of the six refused calls: two nulls, the control character, the
    // surrogate, and two bad keys.
    EXPECT_EQ(reports().size(), 6) << qPrintable(reports().join(u'\n'));
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("Bad")).isNull());

    // The refused values do not block the changes after them.
    defaults.setObject(QStringLiteral("Later"), QStringLiteral("saved"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary{{"Good", 1}, {"Later", "saved"}}));
}

// A whole domain (the layered settings) loses only what the file cannot hold.
TEST_F(UserDefaultsTest, AWholeDomainLeavesOutOnlyTheValuesAPropertyListCannotHold)
{
    UserDefaults defaults(kDomain);
    // Four entries cannot be stored: the date, Nested.inner, the first list item and the key with
    // an escape character. The containers around them stay, with the rest of their contents.
    defaults.setPersistentDomain({{"Good", 2},
                                  {"Date", Value(Date{1e300})},
                                  {"Nested", Dictionary{{"inner", Value()}, {"kept", "yes"}}},
                                  {"List", Array{QStringLiteral("bell\u0001"), QStringLiteral("ok")}},
                                  {QStringLiteral("Key\u001b"), 1}});
    // The four losses are gathered in a single report that gives their paths, so one bad domain
    // does not flood the log.
    ASSERT_EQ(reports().size(), 1) << qPrintable(reports().join(u'\n'));
    const std::string report = reports().first().toStdString();
    for (const char* part : {"4 values", "Date (the date 1e+300", "Nested.inner", "List[0]"})
        EXPECT_THAT(report, testing::HasSubstr(part));
    // The list closes up: ok moves from index 1 to 0, while the report names the lost item by its
    // original position, List[0].
    const Value expected(Dictionary{{"Good", 2}, {"Nested", Dictionary{{"kept", "yes"}}}, {"List", Array{"ok"}}});
    EXPECT_EQ(Value(defaults.persistentDomain()), expected);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(PropertyList::readFile(settingsPath()), expected);
}

// A settings file holding values that cannot be written back (a date of 1e300 s, a lone
// surrogate, a real beyond a double): only those values are left out and reported, every
// later change is saved, and the original is kept aside before the first save.
TEST_F(UserDefaultsTest, ValuesOfTheFileThatCannotBeWrittenBackAreLeftOutAndTheFileKeptAside)
{
    const struct {
        const char* file;
        // What must survive the load; containers are cut down to their storable items and not
        // dropped whole.
        Dictionary kept;
    } cases[] = {
        {"last_run_1e300.plist", {{"DialWindowState", "NO"}, {"BonjourEnabled", "NO"}}},
        {"unwritable_values.plist", {{"nested", Dictionary{{"kept", 1}, {"list", Array{"ok"}}}}, {"kept", "value"}}},
        {"out_of_range.plist", {{"DialWindowState", "NO"}, {"list", Array{"kept"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Without a fresh folder, the file moved aside in the previous case would still be there
        // and upset the counts below.
        QDir(configFolder()).removeRecursively();
        clearReports();
        const QByteArray original =
            readBytes(velmor::test::sourceDir() + QStringLiteral("/tests/fixtures/settings/") + QString::fromLatin1(c.file));
        // Guards against a fixture that was not found: readBytes() would return nothing and the
        // case would test an empty file.
        ASSERT_FALSE(original.isEmpty());
        writeBytes(settingsPath(), original);

        UserDefaults defaults(kDomain);
        // The storable values are in use straight away; the damage costs the user single entries
        // and not the whole file.
        EXPECT_EQ(defaults.persistentDomain(), c.kept);
        ASSERT_EQ(reports().size(), 1) << qPrintable(reports().join(u'\n'));
        EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr("were left out"));
        EXPECT_TRUE(asideFiles().isEmpty()); // nothing is moved until something is written

        defaults.setObject(QStringLiteral("Changed"), QStringLiteral("saved"));
        ASSERT_TRUE(defaults.synchronize()) << qPrintable(reports().join(u'\n'));
        // Later changes are added to the kept values, so the saved file holds the survivors and
        // the new key together.
        Dictionary expected = c.kept;
        expected.insert(QStringLiteral("Changed"), Value("saved"));
        EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(expected));
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        // The copy is the original byte for byte, including the values that were left out, so they
        // can still be recovered from it.
        EXPECT_EQ(readBytes(configFolder() + QLatin1Char('/') + aside.first()), original);

        // Kept aside once: the next save replaces the file the program wrote itself.
        defaults.setObject(QStringLiteral("Changed"), QStringLiteral("again"));
        ASSERT_TRUE(defaults.synchronize());
        // Comparing the names, and not just the number, also shows that the copy was not replaced
        // by a newer one.
        EXPECT_EQ(asideFiles(), aside);
    }
}

TEST_F(UserDefaultsTest, TheFileIsReplacedWholeNeverRewrittenInPlace)
{
    UserDefaults defaults(kDomain);
    defaults.setObject(QStringLiteral("Version"), 1);
    const QByteArray first = readBytes(settingsPath());
    // A second name for the first file: an in-place rewrite would change what it shows.
    const QString oldLink = m_dir.path() + QStringLiteral("/old.plist");
    // A hard link makes both names refer to the same inode. Replacing the file by a rename leaves
    // that inode to the old name, while writing in place would alter the bytes seen through both.
    // The second name lies outside the configuration folder, so it does not disturb the listing
    // below.
    ASSERT_EQ(::link(QFile::encodeName(settingsPath()).constData(), QFile::encodeName(oldLink).constData()), 0);

    defaults.setObject(QStringLiteral("Version"), 2);
    // The old contents are still whole under the second name, so a reader that had the file open
    // would not have seen a half-written one.
    EXPECT_EQ(readBytes(oldLink), first);
    EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary{{"Version", 2}}));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(configFolder()).entryList(QDir::Files), QStringList{kDomain + QStringLiteral(".plist")});
}

TEST_F(UserDefaultsTest, AFileThatDoesNotParseIsMovedAsideAndKept)
{
    // The garbage case gives its length, 11, because it starts with a NUL byte: without the length
    // the array would end there and be empty. The bytes add up as 1 + 1 + 7 + 1 + 1.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("\x00\x01garbage\xff{", 11)},
        {"truncated XML", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><string>x")},
        {"root not a dictionary", PropertyList::writeXml(Value(Array{"a", "b"}))},
        // Read with replacement characters, such a file would be written back changed.
        {"XML with a Latin-1 byte",
         QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Name</key><string>Jos\xe9</string></dict></plist>")},
        {"XML with an overlong UTF-8 form", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>\xc0\xaf</key><true/></dict></plist>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(configFolder()).removeRecursively();
        clearReports();
        writeBytes(settingsPath(), c.bytes);

        UserDefaults defaults(kDomain);
        defaults.registerDefaults({{"Key", "registered"}});
        // With nothing read from the file, the lookup falls through to the registered value
        // instead of failing.
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("Key")), Value("registered"));
        EXPECT_EQ(defaults.persistentDomain(), Dictionary());

        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readBytes(configFolder() + QLatin1Char('/') + aside.first()), c.bytes);
        ASSERT_EQ(reports().size(), 1);
        // The single report has to name both the settings file and, further down, the name it was
        // moved to, so that the user can find the old contents.
        EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr(settingsPath().toStdString()));
        // The two encoding cases must also give the encoding as the reason; to the user such a
        // file may look like ordinary XML.
        if (QByteArray(c.what).contains("UTF-8") || QByteArray(c.what).contains("Latin-1")) {
            EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr("invalid UTF-8"));
        }
        EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr(aside.first().toStdString()));

        // Saving starts a fresh file and leaves the moved file as it was.
        defaults.setObject(QStringLiteral("Key"), QStringLiteral("mine"));
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary{{"Key", "mine"}}));
        // No second file goes aside on this save, since the damaged one had already been moved
        // while loading.
        EXPECT_EQ(asideFiles(), aside);
        EXPECT_EQ(readBytes(configFolder() + QLatin1Char('/') + aside.first()), c.bytes);
    }
}

// Files that are small on disk but huge written out (objects referred to from many
// places): beyond the limit, the file is refused and kept aside like one that does not read,
// and the next save writes a small file; within it, the shared values are kept and
// written back whole.
TEST_F(UserDefaultsTest, AFileThatExpandsPastTheLimitIsMovedAsideAndTheNextSaveIsSmall)
{
    for (const auto& c : velmor::test::expandingPlists()) {
        SCOPED_TRACE(c.what);
        QDir(configFolder()).removeRecursively();
        clearReports();
        writeBytes(settingsPath(), c.bytes);

        UserDefaults defaults(kDomain);
        // Kept for later: it is empty in the refused cases and holds the shared values in the
        // others, so one expectation below serves both.
        const Dictionary read = defaults.persistentDomain();
        QStringList aside = asideFiles();
        // Refused files follow the same path as ones that do not parse: empty settings, a
        // byte-exact copy aside and one report with both names.
        if (c.beyondLimit) {
            EXPECT_EQ(read, Dictionary());
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readBytes(configFolder() + QLatin1Char('/') + aside.first()), c.bytes);
            ASSERT_EQ(reports().size(), 1) << qPrintable(reports().join(u'\n'));
            EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr(settingsPath().toStdString()));
            EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr(aside.first().toStdString()));
        } else {
            EXPECT_TRUE(read.value(QStringLiteral("Shared")).isArray());
            // A file within the limit loads silently and stays in place, even though it grows when
            // its shared values are written out.
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_TRUE(reports().isEmpty()) << qPrintable(reports().join(u'\n'));
        }

        defaults.setObject(QStringLiteral("Changed"), QStringLiteral("saved"));
        ASSERT_TRUE(defaults.synchronize()) << qPrintable(reports().join(u'\n'));
        // After a refusal the new file holds one short string, so under 1024 bytes. Otherwise the
        // shared values are written out in full and have to stay within the limit the loader
        // applies, or the next start would refuse them.
        const qint64 written = QFileInfo(settingsPath()).size();
        if (c.beyondLimit)
            EXPECT_LT(written, 1024);
        else
            EXPECT_LE(written, static_cast<qint64>(UserDefaults::kMaxExpandedSize));
        Dictionary expected = read;
        expected.insert(QStringLiteral("Changed"), Value("saved"));
        EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(expected));
        // Saving moves nothing more: one file stays aside in the refused cases and none in the
        // others.
        EXPECT_EQ(asideFiles(), aside);
    }
}

// The shared global file of such a size is ignored, reported, and left where it is.
TEST_F(UserDefaultsTest, AGlobalFileThatExpandsPastTheLimitIsIgnored)
{
    const QString global = configFolder() + QStringLiteral("/velmor-global.plist");
    for (const auto& c : velmor::test::expandingPlists()) {
        // Files within the limit have nothing to be refused for, so this test passes over them.
        if (!c.beyondLimit)
            continue;
        SCOPED_TRACE(c.what);
        // The folder need not be emptied here: the global file is overwritten in each round and
        // the test saves no settings.
        clearReports();
        writeBytes(global, c.bytes);
        UserDefaults defaults(kDomain);
        EXPECT_TRUE(defaults.objectForKey(QStringLiteral("Shared")).isNull());
        ASSERT_EQ(reports().size(), 1) << qPrintable(reports().join(u'\n'));
        EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr("Global settings file " + global.toStdString()));
        // Unlike the settings file, it is not moved aside, and its bytes are unchanged.
        EXPECT_EQ(readBytes(global), c.bytes);
    }
}

// What the program itself would write past the limit is refused as it is set: written,
// the file would be moved aside at the next start.
TEST_F(UserDefaultsTest, ChangesThatTakeTheSettingsPastTheLimitAreRefused)
{
    // 1 << 20 is 1048576 characters, each one byte in UTF-8. The arrays share this one string in
    // memory, so the refused sizes of 20 MiB arise just when written out.
    const Value megabyte(QString(1 << 20, u'z'));
    const Value withinLimit(Array(8, megabyte));
    const Value beyondLimit(Array(20, megabyte)); // one string, referred to 20 times

    UserDefaults defaults(kDomain);
    defaults.setObject(QStringLiteral("Within"), withinLimit);
    EXPECT_TRUE(reports().isEmpty()) << qPrintable(reports().join(u'\n'));
    defaults.setObject(QStringLiteral("Beyond"), beyondLimit);
    // Acceptable alone, as Within shows, but 8 MiB on top of the 8 MiB already stored makes 16 MiB
    // plus markup. The limit applies to the whole domain and not to single values.
    defaults.setObject(QStringLiteral("Second"), withinLimit); // the two together pass it
    defaults.setPersistentDomain({{"Beyond", beyondLimit}});
    // One report for each refusal: the oversized value, the value that fills up the domain, and
    // the replacement of the whole domain.
    ASSERT_EQ(reports().size(), 3) << qPrintable(reports().join(u'\n'));
    for (const QString& report : reports())
        EXPECT_THAT(report.toStdString(), testing::HasSubstr("too large"));

    const Value expected(Dictionary{{"Within", withinLimit}});
    // A refused change leaves the earlier state alone; the failed setPersistentDomain() in
    // particular has not emptied the settings first.
    EXPECT_EQ(Value(defaults.persistentDomain()), expected);
    ASSERT_TRUE(defaults.synchronize());
    clearReports();
    // Loads what was saved with a new instance, to show that an accepted size is also one the
    // loader takes without moving the file.
    UserDefaults again(kDomain);
    EXPECT_EQ(Value(again.persistentDomain()), expected);
    EXPECT_TRUE(reports().isEmpty()) << qPrintable(reports().join(u'\n'));
}

// A link or a named pipe in the settings file's place: neither blocks the start nor takes
// the settings elsewhere. A pipe is moved aside and a private file takes its place; a link
// that others could have set is left as it is, and the settings are not saved over it.
TEST_F(UserDefaultsTest, WhatIsNotARegularFileIsNeverReadOrWrittenThrough)
{
    const QString outside = m_dir.path() + QStringLiteral("/elsewhere.plist");
    // A valid settings file with a telling value: had the link been followed, the lookup of Key
    // would return elsewhere and not null.
    const QByteArray outsideBytes = PropertyList::writeXml(Value(Dictionary{{"Key", "elsewhere"}}));
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "symbolic link" : "named pipe");
        QDir(configFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(configFolder()));
        clearReports();
        writeBytes(outside, outsideBytes);
        // A folder others can write: the link may be anybody's.
        ASSERT_EQ(::chmod(QFile::encodeName(configFolder()).constData(), 0777), 0);
        if (asLink)
            ASSERT_TRUE(QFile::link(outside, settingsPath()));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);

        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // plain open during loading would hang the test.
        UserDefaults defaults(kDomain);
        EXPECT_TRUE(defaults.objectForKey(QStringLiteral("Key")).isNull());
        ASSERT_EQ(reports().size(), 1);
        EXPECT_THAT(reports().first().toStdString(),
                    testing::HasSubstr(asLink ? "is a symbolic link that is not followed" : "is not a regular file"));
        // QDir::System is needed to list the pipe under its new name. The link case expects no
        // such entry, as the link stays where it is.
        EXPECT_EQ(QDir(configFolder()).entryList({kDomain + QStringLiteral(".plist.corrupt-*")}, QDir::Files | QDir::System).size(),
                  asLink ? 0 : 1);

        defaults.setObject(QStringLiteral("Key"), QStringLiteral("mine"));
        // Saving succeeds once the pipe is out of the way and fails for the link, so the caller
        // learns that the change has not reached a file.
        EXPECT_EQ(defaults.synchronize(), !asLink);
        EXPECT_EQ(QFileInfo(settingsPath()).isSymLink(), asLink);
        if (!asLink) {
            EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary{{"Key", "mine"}}));
        }
        // Holds for the link case above all: the file it points at was changed neither by loading
        // nor by saving.
        EXPECT_EQ(readBytes(outside), outsideBytes);
        // The failed save adds no second message; the report made while loading already covers the
        // link.
        EXPECT_EQ(reports().size(), 1);
    }
}

// A dotfiles link to a valid settings file, placed by the user in their own folder: the
// settings are read through it and saved where it leads; the link stays.
TEST_F(UserDefaultsTest, TheUsersOwnLinkToTheSettingsFileIsFollowed)
{
    const QString repository = m_dir.path() + QStringLiteral("/dotfiles");
    const QString target = repository + QStringLiteral("/velmor.plist");
    const Dictionary stored{{"Key", "from the repository"}, {"ConnectionDescription", Array{Dictionary{{"pluginIdentifier", "x"}}}}};
    writeBytes(target, PropertyList::writeXml(Value(stored)));
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    // The mode makes the difference to the refused link: in a 0700 folder nobody but the user can
    // have placed it, whereas the test above opens the folder with 0777.
    ASSERT_EQ(::chmod(QFile::encodeName(configFolder()).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(target, settingsPath()));

    UserDefaults defaults(kDomain);
    EXPECT_EQ(defaults.persistentDomain(), stored);
    defaults.setObject(QStringLiteral("Key"), QStringLiteral("changed"));
    ASSERT_TRUE(defaults.synchronize());
    // Renaming a new file over the settings path would have turned the link into a regular file
    // and left the repository copy outdated, so the replacement must take place at the target.
    EXPECT_TRUE(QFileInfo(settingsPath()).isSymLink());
    Dictionary expected = stored;
    expected.insert(QStringLiteral("Key"), Value("changed"));
    // Read from the target and not through the link. The untouched ConnectionDescription must
    // still be there beside the changed key.
    EXPECT_EQ(PropertyList::readFile(target), Value(expected));
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_TRUE(reports().isEmpty()) << qPrintable(reports().join(u'\n'));
}

// A named pipe where the shared global file belongs is skipped and left alone.
TEST_F(UserDefaultsTest, ANamedPipeAsTheGlobalFileIsSkipped)
{
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    const QString global = configFolder() + QStringLiteral("/velmor-global.plist");
    // As with the settings file, a waiting open of this pipe would hang while the settings load or
    // look up the key.
    ASSERT_EQ(::mkfifo(QFile::encodeName(global).constData(), 0600), 0);
    UserDefaults defaults(kDomain);
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("Key")).isNull());
    ASSERT_EQ(reports().size(), 1);
    EXPECT_THAT(reports().first().toStdString(), testing::HasSubstr("Global settings file " + global.toStdString()));
    // The pipe has not been replaced by a regular file.
    EXPECT_FALSE(QFileInfo(global).isFile());
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadOrMovedIsNeverOverwritten)
{
    const QByteArray valid = PropertyList::writeXml(Value(Dictionary{{"Kept", "yes"}}));
    // Two ways to be stuck. In the first, the corrupt file would have to be moved aside, but
    // renaming needs write permission on the folder, which is 0500. In the second, the folder
    // would allow a replacement, but the file has mode 0 and its contents, valid ones here, cannot
    // be known, so overwriting would lose them.
    const struct {
        const char* what;
        QByteArray bytes;
        QFile::Permissions filePermissions;
        QFile::Permissions folderPermissions;
    } cases[] = {
        {"corrupt file in a read-only folder", "not a property list {", QFile::ReadOwner | QFile::WriteOwner,
         QFile::ReadOwner | QFile::ExeOwner},
        {"unreadable file", valid, {}, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearReports();
        writeBytes(settingsPath(), c.bytes);
        ASSERT_TRUE(QFile::setPermissions(settingsPath(), c.filePermissions));
        ASSERT_TRUE(QFile::setPermissions(configFolder(), c.folderPermissions));

        // Root would pass both permission barriers and the saves would succeed, so the settings
        // are used without its overrides.
        const bool ran = runWithoutPermissionOverrides([] {
            UserDefaults defaults(kDomain);
            defaults.setObject(QStringLiteral("Key"), QStringLiteral("value"));
            EXPECT_EQ(defaults.objectForKey(QStringLiteral("Key")), Value("value")); // kept in memory
            // The change stays usable for this run, but the result must say that it was not
            // stored.
            EXPECT_FALSE(defaults.synchronize());
        });
        // Restored before the possible skip below, so that the bytes can be read and the temporary
        // folder removed whichever way the test ends.
        QFile::setPermissions(configFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner);
        if (!ran)
            GTEST_SKIP() << "cannot give up the permission overrides of root here";

        EXPECT_EQ(readBytes(settingsPath()), c.bytes);
        EXPECT_TRUE(asideFiles().isEmpty());
        // Loading and saving both run into the same obstacle, yet the user is told once.
        EXPECT_EQ(reports().size(), 1);
        QDir(configFolder()).removeRecursively();
    }
}

TEST_F(UserDefaultsTest, FailedWritesStayPendingUntilTheyCanBeWritten)
{
    // A plain file where the configuration folder's parent should be: no folder can be
    // made there, whoever runs the test.
    const auto blockedFolder = [this](const QString& name) -> QString {
        writeBytes(m_dir.path() + QLatin1Char('/') + name, "file");
        // Lies beneath the plain file, so creating it fails until unblock() removes that file.
        return m_dir.path() + QLatin1Char('/') + name + QStringLiteral("/config");
    };
    const auto unblock = [this](const QString& name) { return QFile::remove(m_dir.path() + QLatin1Char('/') + name); };

    {
        const QString folder = blockedFolder(QStringLiteral("a"));
        // Declared before the settings, so the changed path stays in force until they have been
        // destroyed.
        ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(folder));
        UserDefaults defaults(kDomain);
        defaults.setObject(QStringLiteral("Key"), 1);
        EXPECT_FALSE(defaults.synchronize());
        // A second change during the failure joins the first one; neither replaces the other in
        // what is still to be written.
        defaults.setObject(QStringLiteral("Other"), 2);
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_EQ(reports().size(), 1); // one report for the run of failures
        ASSERT_TRUE(unblock(QStringLiteral("a")));
        // No new change is made after the obstacle goes: synchronize() alone retries and writes
        // both pending keys.
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(PropertyList::readFile(defaults.persistentDomainPath()), Value(Dictionary{{"Key", 1}, {"Other", 2}}));
    }
    {
        const QString folder = blockedFolder(QStringLiteral("b"));
        ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(folder));
        // Held by pointer so that the test can destroy the settings at a chosen moment, after the
        // obstacle is gone, with no synchronize() in between.
        auto defaults = std::make_unique<UserDefaults>(kDomain);
        defaults->setObject(QStringLiteral("Key"), 2);
        // Fetched now because the object that knows the path is gone by the time the file is read.
        const QString path = defaults->persistentDomainPath();
        ASSERT_TRUE(unblock(QStringLiteral("b")));
        defaults.reset(); // pending changes are written when the settings go away
        EXPECT_EQ(PropertyList::readFile(path), Value(Dictionary{{"Key", 2}}));
    }
}

TEST_F(UserDefaultsTest, ConcurrentReadersAndWritersSeeWholeValues)
{
    // Four writers and four readers run side by side on one instance, and the writers make 4 × 40
    // = 160 changes between them.
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    UserDefaults defaults(kDomain);
    defaults.registerDefaults({{"Registered", "yes"}});

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&defaults, t] {
            // Every writer has a key of its own, so the final state does not depend on how the
            // threads interleave.
            const QString key = QStringLiteral("Writer%1").arg(t);
            for (int i = 1; i <= kRounds; ++i)
                defaults.setObject(key, Array{t, i});
        });
        threads.emplace_back([&defaults] {
            for (int i = 0; i < kRounds; ++i) {
                // A copy of all layers at one moment. The loop walks through it while writers go
                // on changing the settings, which must not disturb it.
                const Dictionary all = defaults.dictionaryRepresentation();
                for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
                    if (it.key().startsWith(QLatin1String("Writer"))) {
                        // A writer's value is a pair from its first change on, so another count
                        // would mean a half-made value was seen. The assertion leaves just this
                        // thread's function when it fails.
                        ASSERT_EQ(it.value().count(), 2);
                    }
                }
                ASSERT_EQ(defaults.objectForKey(QStringLiteral("Registered")), Value("yes"));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // The last round wins for each key: writer 2, for example, must end with the pair 2 and 40.
    Dictionary expected;
    for (int t = 0; t < kThreads; ++t)
        expected.insert(QStringLiteral("Writer%1").arg(t), Array{t, kRounds});
    EXPECT_EQ(defaults.persistentDomain(), expected);
    // The last change of every writer reached the file, with no synchronize() needed.
    EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(expected));
}

TEST_F(UserDefaultsTest, TheStandardSettingsCanBeReplacedForTests)
{
    // Comes before the reference is taken, so the instance used below is the one for the test
    // domain in the temporary folder, not the user's real settings.
    UserDefaults::resetStandardForTesting(kDomain);
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(standard.domainName(), kDomain);
    // Repeated calls return the same object, so a change made through one reference is visible
    // through the others.
    EXPECT_EQ(&UserDefaults::standard(), &standard);
    EXPECT_EQ(standard.persistentDomainPath(), settingsPath());
    standard.setObject(QStringLiteral("Key"), QStringLiteral("value"));
    EXPECT_EQ(PropertyList::readFile(settingsPath()), Value(Dictionary{{"Key", "value"}}));
}

} // namespace
