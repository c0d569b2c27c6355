/*
 * Tests Bundle on folders written into a temporary directory: reading Info.plist, looking up
 * localized strings and resources, framework bundles and the main bundle. The fixture lays out one
 * application bundle, and a test opens it by its path and compares the answers with the files
 * written. Where the language matters, the locale is set before the bundle is opened. The default
 * locale and the main bundle belong to the whole process, so the tests put both back when they are
 * done.
 */
#include "core/bundle.h"

#include "core/property_list.h"

#include "file_contents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmor::Bundle;
using velmor::Dictionary;
using velmor::PropertyList;
using velmor::Value;
using velmor::test::writeFile;

namespace {

// Sets the locale whose languages the bundles prefer, for one scope.
class ScopedLocale {
public:
    // A default-constructed QLocale is a copy of the current default, so the old one is saved
    // before the body replaces it.
    explicit ScopedLocale(const char* name)
        : m_old(QLocale())
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    // Runs also when a failed ASSERT leaves the test early; otherwise the locale would stay set
    // for the tests that follow.
    ~ScopedLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// A bundle with English, German and Base localizations and a framework's resources.
class BundleTest : public testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so a test may rewrite or remove these
    // files without touching another. The entries differ from place to place, so that a result
    // shows which file it came from.
    void SetUp() override
    {
        writeFile(path(QStringLiteral("Info.plist")), PropertyList::writeXml(Value(Dictionary{{"CFBundleIdentifier", "org.example.velmor"},
                                                                                              {"CFBundleExecutable", "Velmor"},
                                                                                              {"NSHumanReadableShortName", "Velmor"},
                                                                                              {"QKCompanyName", "Acme"}})));
        writeFile(path(QStringLiteral("Resources/en.lproj/Localizable.strings")),
                  "/* greeting */\n\"Hello\" = \"Hello\";\n\"OnlyEnglish\" = \"English only\";\n");
        writeFile(path(QStringLiteral("Resources/de.lproj/Localizable.strings")), "\"Hello\" = \"Hallo\";\n");
        // "BaseOnly" is in neither language's table, so it can only be found by going on to Base.
        writeFile(path(QStringLiteral("Resources/Base.lproj/Localizable.strings")), "\"BaseOnly\" = \"from Base\";\n");
        writeFile(path(QStringLiteral("Resources/en.lproj/Menus.strings")), "\"Quit\" = \"Quit Velmor\";\n");
        writeFile(path(QStringLiteral("Resources/de.lproj/Menus.strings")), "\"Quit\" = \"Velmor beenden\";\n");
        // Differs from the "Velmor" in Info.plist, to tell the localized value from the plain one.
        // There is no English counterpart.
        writeFile(path(QStringLiteral("Resources/de.lproj/InfoPlist.strings")), "\"NSHumanReadableShortName\" = \"Velmor DE\";\n");
        // The same key as in the application's table with another text, so a mix-up of the two
        // bundles shows.
        writeFile(path(QStringLiteral("Resources/QKTelephony/en.lproj/Localizable.strings")),
                  "\"Hello\" = \"Hello from the framework\";\n");
        writeFile(path(QStringLiteral("Resources/Ring.aiff")), "ring");
        writeFile(path(QStringLiteral("Resources/Scripts/Calls.js")), "// script");
        writeFile(path(QStringLiteral("Resources/en.lproj/Help.html")), "help");
        writeFile(path(QStringLiteral("Resources/de.lproj/Help.html")), "Hilfe");
        // Shares its name with the unlocalized Ring.aiff above, for the test of the search order.
        writeFile(path(QStringLiteral("Resources/de.lproj/Ring.aiff")), "localized ring");
    }

    // A folder below m_dir, which leaves room beside it for further bundles and files that are not
    // part of this one.
    QString root() const { return m_dir.path() + QStringLiteral("/Velmor"); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

    // Removes the folder with its contents when the fixture object is destroyed after the test.
    QTemporaryDir m_dir;
};

TEST_F(BundleTest, InfoPlistIsReadInEveryFormat)
{
    // The version is the string "12" and not a number: the old-style format has no number type, so
    // only strings can compare equal in all three formats.
    const Dictionary info{{"CFBundleIdentifier", "org.example.plugin"}, {"CFBundleExecutable", "libplugin.so"}, {"CFBundleVersion", "12"}};
    const struct {
        const char* format;
        QByteArray bytes;
    } cases[] = {
        {"xml", PropertyList::writeXml(Value(info))},
        {"binary", PropertyList::writeBinary(Value(info))},
        {"old-style", "{ CFBundleIdentifier = org.example.plugin; CFBundleExecutable = \"libplugin.so\"; CFBundleVersion = 12; }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // One folder for each format, such as "Plugin-xml.velmorconnection", so that no case reads
        // the file of another.
        const QString folder =
            m_dir.path() + QStringLiteral("/Plugin-") + QString::fromLatin1(c.format) + QStringLiteral(".velmorconnection");
        writeFile(folder + QStringLiteral("/Info.plist"), c.bytes);
        const auto bundle = Bundle::bundleWithPath(folder);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("org.example.plugin"));
        EXPECT_EQ(bundle->infoDictionary(), Value(info));
        EXPECT_EQ(bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")), Value("12"));
        // Only Info.plist was written here. The executable, Resources and PlugIns do not exist, so
        // these paths are put together from names and say nothing about what is on disk.
        EXPECT_EQ(bundle->executablePath(), folder + QStringLiteral("/libplugin.so"));
        EXPECT_EQ(bundle->resourcePath(), folder + QStringLiteral("/Resources"));
        EXPECT_EQ(bundle->builtInPlugInsPath(), folder + QStringLiteral("/PlugIns"));
    }
}

TEST_F(BundleTest, MissingOrUnusableInfo)
{
    // Neither an absent path nor a regular file makes a bundle; both give null.
    EXPECT_EQ(Bundle::bundleWithPath(m_dir.path() + QStringLiteral("/absent")), nullptr);
    EXPECT_EQ(Bundle::bundleWithPath(path(QStringLiteral("Resources/Ring.aiff"))), nullptr);

    const QString bare = m_dir.path() + QStringLiteral("/Bare");
    QDir().mkpath(bare);
    // A folder without Info.plist is still a bundle. Its dictionary is empty and not null, the
    // identifier is nullopt and the executable path is an empty string.
    const auto bareBundle = Bundle::bundleWithPath(bare);
    ASSERT_TRUE(bareBundle);
    EXPECT_EQ(bareBundle->infoDictionary(), Value(Dictionary()));
    EXPECT_EQ(bareBundle->bundleIdentifier(), std::nullopt);
    EXPECT_EQ(bareBundle->executablePath(), QString());

    // A bad Info.plist costs only the values it spoils, and the bundle still opens. An empty
    // identifier or an array in its place counts as none. An executable such as "lib/evil.so" or
    // ".." gives no path, while the "x.y" beside it is still read; "Tool" gives the bundle's path
    // with "/Tool" added.
    const struct {
        const char* info;
        std::optional<QString> identifier;
        QString executable; // relative to the bundle; empty: none
    } cases[] = {
        {"this is not a property list {", std::nullopt, {}},
        {"( an, array )", std::nullopt, {}},
        {"{ CFBundleIdentifier = \"\"; }", std::nullopt, {}},
        {"{ CFBundleIdentifier = (a); CFBundleExecutable = \"../../bin/sh\"; }", std::nullopt, {}},
        {"{ CFBundleIdentifier = x.y; CFBundleExecutable = \"lib/evil.so\"; }", QStringLiteral("x.y"), {}},
        {"{ CFBundleIdentifier = x.y; CFBundleExecutable = \"..\"; }", QStringLiteral("x.y"), {}},
        {"{ CFBundleIdentifier = x.y; CFBundleExecutable = Tool; }", QStringLiteral("x.y"), QStringLiteral("Tool")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        // Each case overwrites the same Info.plist, so a bundle is opened anew after each write.
        writeFile(bare + QStringLiteral("/Info.plist"), c.info);
        const auto bundle = Bundle::bundleWithPath(bare);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundleIdentifier(), c.identifier);
        EXPECT_EQ(bundle->executablePath(), c.executable.isEmpty() ? QString() : bare + QLatin1Char('/') + c.executable);
    }
}

TEST_F(BundleTest, APipeInAFilesPlaceIsPassedOver)
{
    // A plug-in's folder belongs to others: a named pipe where a table or the Info.plist
    // belongs neither blocks the program nor counts.
    QFile::remove(path(QStringLiteral("Resources/en.lproj/Menus.strings")));
    // mkfifo fails on a name that exists, which is why the fixture's table is removed first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("Resources/en.lproj/Menus.strings"))).constData(), 0600), 0);
    const QString pipeInfo = m_dir.path() + QStringLiteral("/info-pipe");
    // Lies outside the bundle, whose own Info.plist stays readable, so the two reads are tested
    // apart.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipeInfo).constData(), 0600), 0);

    ScopedLocale english("en_US");
    // Opening a pipe for reading normally waits until a writer comes. The reads therefore run on a
    // thread of their own, and the test can give up waiting and report it.
    std::future<std::pair<bool, QString>> read = std::async(std::launch::async, [this, pipeInfo] {
        const bool infoRead = PropertyList::readFile(pipeInfo).has_value();
        return std::pair(infoRead,
                         Bundle::bundleWithPath(root())->localizedStringForKey(QStringLiteral("Quit"), {}, QStringLiteral("Menus")));
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the reading blocks on a named pipe";
        // The thread may be stuck on either pipe, so both are opened in the order in which it
        // reads them.
        for (const QString& pipe : {pipeInfo, path(QStringLiteral("Resources/en.lproj/Menus.strings"))}) {
            // On Linux O_RDWR opens a pipe without waiting for another end and counts as a writer,
            // which wakes a reader blocked in open. Closing it then gives that reader the end of
            // the file. Without this, get() below would wait on the blocked thread.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK); // lets it go on
            if (fd >= 0)
                ::close(fd);
        }
    }
    const auto [infoRead, quit] = read.get();
    EXPECT_FALSE(infoRead);
    // The key itself comes back: the English table is now a pipe, and the German "Velmor beenden"
    // is not used in its place.
    EXPECT_EQ(quit, QStringLiteral("Quit"));
}

TEST_F(BundleTest, LocalizedStringsFollowThePreferredLanguages)
{
    struct Case {
        const char* locale;
        const char* key;
        const char* value;
        // Empty means the table "Localizable".
        const char* table;
        const char* expected;
    };
    // The search goes on for each key, not for each table: German has a Localizable table, yet
    // "OnlyEnglish" is still looked for in English. An unknown table does not fall back to
    // Localizable, or "Hello" in "NoSuchTable" would give "Hallo".
    const Case cases[] = {
        {"de_DE", "Hello", "", "", "Hallo"},                      // the entry of the first language
        {"de_DE", "OnlyEnglish", "", "", "English only"},         // a language without the entry falls to English
        {"de_DE", "BaseOnly", "", "", "from Base"},               // then to Base
        {"de_DE", "Quit", "", "Menus", "Velmor beenden"},         // a named table
        {"de_DE", "Missing", "Default text", "", "Default text"}, // no entry: the value
        {"de_DE", "Missing", "", "", "Missing"},                  // no entry, no value: the key
        {"de_DE", "Hello", "", "NoSuchTable", "Hello"},
        {"en_US", "Hello", "Default text", "", "Hello"},
        {"en_US", "Quit", "", "Menus", "Quit Velmor"},
        {"fr_FR", "Hello", "", "", "Hello"}, // no French: English
        {"fr_FR", "Missing", "Autre", "", "Autre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.key + " " + c.table);
        // Set before the bundle is opened, and a new bundle is opened for each case, so no table
        // kept from an earlier locale can answer.
        ScopedLocale locale(c.locale);
        const auto bundle = Bundle::bundleWithPath(root());
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->localizedStringForKey(QString::fromLatin1(c.key), QString::fromLatin1(c.value), QString::fromLatin1(c.table)),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(BundleTest, InfoValuesAreLocalizedByTheInfoPlistTable)
{
    {
        ScopedLocale locale("de_DE");
        const auto bundle = Bundle::bundleWithPath(root());
        // The lookup by key asks the InfoPlist table of the language first, while infoDictionary()
        // keeps the values as the file has them.
        EXPECT_EQ(bundle->objectForInfoDictionaryKey(QStringLiteral("NSHumanReadableShortName")), Value("Velmor DE"));
        EXPECT_EQ(bundle->infoDictionary().value(QStringLiteral("NSHumanReadableShortName")), Value("Velmor"));
        // A key found nowhere gives a null Value.
        EXPECT_TRUE(bundle->objectForInfoDictionaryKey(QStringLiteral("Absent")).isNull());
    }
    ScopedLocale locale("en_US");
    // Without an English InfoPlist table the plain value stands; the German one does not step in.
    EXPECT_EQ(Bundle::bundleWithPath(root())->objectForInfoDictionaryKey(QStringLiteral("NSHumanReadableShortName")), Value("Velmor"));
}

TEST_F(BundleTest, TablesAreReadOncePerBundle)
{
    ScopedLocale locale("en_US");
    const auto bundle = Bundle::bundleWithPath(root());
    // This lookup has to come before the file is rewritten: it makes the bundle read the table and
    // keep it.
    EXPECT_EQ(bundle->localizedStringForKey(QStringLiteral("Hello")), QStringLiteral("Hello"));
    writeFile(path(QStringLiteral("Resources/en.lproj/Localizable.strings")), "\"Hello\" = \"Changed\";\n");
    EXPECT_EQ(bundle->localizedStringForKey(QStringLiteral("Hello")), QStringLiteral("Hello"));
    // A second bundle for the same path does not take over the tables of the first, so opening one
    // anew is how changed files are seen.
    EXPECT_EQ(Bundle::bundleWithPath(root())->localizedStringForKey(QStringLiteral("Hello")), QStringLiteral("Changed"));
}

TEST_F(BundleTest, ConcurrentLookupsAgree)
{
    ScopedLocale locale("de_DE");
    const auto bundle = Bundle::bundleWithPath(root());
    std::vector<std::thread> threads;
    // No table has been read yet when the threads start, so the first lookups can meet while the
    // tables are being loaded. The later rounds read what was kept.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bundle] {
            for (int i = 0; i < 50; ++i) {
                ASSERT_EQ(bundle->localizedStringForKey(QStringLiteral("Hello")), QStringLiteral("Hallo"));
                ASSERT_EQ(bundle->localizedStringForKey(QStringLiteral("Quit"), {}, QStringLiteral("Menus")),
                          QStringLiteral("Velmor beenden"));
                // The framework has only an English table, so under the German locale its text
                // comes from the fallback.
                ASSERT_EQ(bundle->frameworkBundle(QStringLiteral("QKTelephony"))->localizedStringForKey(QStringLiteral("Hello")),
                          QStringLiteral("Hello from the framework"));
            }
        });
    }
    // The threads hold the bundle by reference and must end before it goes out of scope.
    // Destroying a std::thread that is not joined would also end the program.
    for (auto& thread : threads)
        thread.join();
}

TEST_F(BundleTest, ResourcesAreFoundInResourcesThenInTheLocalizations)
{
    ScopedLocale locale("de_DE");
    const auto bundle = Bundle::bundleWithPath(root());
    struct Case {
        const char* name;
        const char* type;
        const char* subdirectory;
        const char* expected; // relative to Resources; null: not found
    };
    // The type may come with or without its dot, or as part of the name. A folder counts as a
    // resource too, as "Scripts" shows. An empty name finds nothing, although a file of type aiff
    // exists.
    const Case cases[] = {
        {"Ring", "aiff", "", "Ring.aiff"}, // the unlocalized one comes first
        {"Ring", ".aiff", "", "Ring.aiff"},
        {"Ring.aiff", "", "", "Ring.aiff"},
        {"Help", "html", "", "de.lproj/Help.html"},
        {"Calls", "js", "Scripts", "Scripts/Calls.js"},
        {"Scripts", "", "", "Scripts"},
        {"Ring", "wav", "", nullptr},
        {"", "aiff", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type);
        const auto found =
            bundle->pathForResource(QString::fromLatin1(c.name), QString::fromLatin1(c.type), QString::fromLatin1(c.subdirectory));
        if (c.expected)
            EXPECT_EQ(found, path(QStringLiteral("Resources/") + QString::fromLatin1(c.expected)));
        else
            EXPECT_EQ(found, std::nullopt);
    }
    // Replaces de_DE for the rest of the test. The two objects are destroyed in reverse order, so
    // the locale from before the test comes back last.
    ScopedLocale english("en_US");
    EXPECT_EQ(Bundle::bundleWithPath(root())->pathForResource(QStringLiteral("Help"), QStringLiteral("html")),
              path(QStringLiteral("Resources/en.lproj/Help.html")));
}

TEST_F(BundleTest, FrameworkResourcesLieInTheirOwnFolder)
{
    ScopedLocale locale("en_US");
    const auto bundle = Bundle::bundleWithPath(root());
    const auto framework = bundle->frameworkBundle(QStringLiteral("QKTelephony"));
    ASSERT_TRUE(framework);
    // Asking twice for the same name gives the same object and not an equal copy.
    EXPECT_EQ(framework, bundle->frameworkBundle(QStringLiteral("QKTelephony")));
    EXPECT_EQ(framework->resourcePath(), path(QStringLiteral("Resources/QKTelephony")));
    EXPECT_EQ(framework->localizedStringForKey(QStringLiteral("Hello")), QStringLiteral("Hello from the framework"));
    // The application's tables are not the framework's.
    EXPECT_EQ(framework->localizedStringForKey(QStringLiteral("OnlyEnglish")), QStringLiteral("OnlyEnglish"));
    EXPECT_EQ(bundle->localizedStringForKey(QStringLiteral("Hello")), QStringLiteral("Hello"));

    // A framework without a folder still gives a bundle and not null. Its lookups find no entry
    // and return the fallback value.
    const auto missing = bundle->frameworkBundle(QStringLiteral("NoSuchFramework"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->localizedStringForKey(QStringLiteral("Key"), QStringLiteral("Fallback")), QStringLiteral("Fallback"));
}

TEST_F(BundleTest, TheMainBundleIsTheExecutablesFolderUnlessReplaced)
{
    // Null drops any bundle set before, so the default is tested whichever test ran first.
    Bundle::setMainBundle(nullptr);
    const auto main = Bundle::mainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main, Bundle::mainBundle());
    // The QCoreApplication paths need an application object; without one they are empty.
    EXPECT_EQ(main->bundlePath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(main->executablePath(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(main->resourcePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/Resources"));

    const auto fixture = Bundle::bundleWithPath(root());
    // The replacement answers with its own Info.plist: identifier and executable now come from the
    // fixture's folder.
    Bundle::setMainBundle(fixture);
    EXPECT_EQ(Bundle::mainBundle(), fixture);
    EXPECT_EQ(Bundle::mainBundle()->bundleIdentifier(), QStringLiteral("org.example.velmor"));
    EXPECT_EQ(Bundle::mainBundle()->executablePath(), path(QStringLiteral("Velmor")));
    // The main bundle outlives this test but the fixture's folder does not, so the default has to
    // be put back here.
    Bundle::setMainBundle(nullptr);
    EXPECT_EQ(Bundle::mainBundle()->bundlePath(), QCoreApplication::applicationDirPath());
}

} // namespace
