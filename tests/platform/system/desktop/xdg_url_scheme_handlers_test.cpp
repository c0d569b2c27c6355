// XdgURLSchemeHandlers against private XDG folders: two fake handler applications, the
// desktop entry rules that hide or keep one, the default's search order, and the edits of
// the user's mimeapps.list (in place and atomic, every byte but the one entry kept; a
// file that cannot be edited safely left alone), checked with xdg-mime and gio where they
// are installed.

#include "system/mimeapps_list.h"
#include "system/xdg_url_scheme_handlers.h"

#include "captured_stderr.h"
#include "desktop_tools.h"
#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmor;
using test::readFile;
using test::ScopedEnv;
using test::writeFile;

// Builds a desktop entry whose MimeType is taken as given, with or without a closing semicolon.
// What is passed as more follows in the same group, so it can add keys such as "Hidden=true\n".
QByteArray application(const QByteArray& name, const QByteArray& mimeTypes, const QByteArray& more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %u\nMimeType=" + mimeTypes + "\n" + more;
}

class XdgURLSchemeHandlersTest : public ::testing::Test {
protected:
    // The members exist before this body runs, so m_handlers is already built when the files are
    // written. The tests query it without a reload and rely on it reading the applications later
    // than its construction.
    XdgURLSchemeHandlersTest()
    {
        // Two handlers of "tel": one of the user's own, one installed for everybody below a
        // vendor folder (its id takes the folder's name).
        writeFile(userApplications() + QStringLiteral("/dialer-one.desktop"),
                  application("Dialer One", "x-scheme-handler/tel;x-scheme-handler/callto;"));
        writeFile(systemApplications() + QStringLiteral("/vendor/phone-two.desktop"),
                  application("Phone Two", "text/plain;x-scheme-handler/tel"));
        // An installed application that declares no scheme: only a user's choice names it.
        writeFile(userApplications() + QStringLiteral("/other-dialer.desktop"), application("Other Dialer", "text/x-vcard;"));
        // The desktop database, as the package's trigger and the per-user install keep it.
        EXPECT_TRUE(test::refreshDesktopDatabase(userApplications()));
        // The listing in the system folder is refreshed apart from the user's, since each
        // applications folder has a database of its own.
        EXPECT_TRUE(test::refreshDesktopDatabase(systemApplications()));
    }

    // The initialisers of m_dataDirs and m_configDirs call these path helpers while the fixture is
    // still being built, so the helpers may use no member other than m_home, which is declared
    // before them.
    QString systemData() const { return m_home.path() + QStringLiteral("/system/share"); }
    QString systemConfig() const { return m_home.path() + QStringLiteral("/system/xdg"); }
    QString userApplications() const { return m_home.dataHome() + QStringLiteral("/applications"); }
    QString systemApplications() const { return systemData() + QStringLiteral("/applications"); }
    QString userList() const { return m_home.configHome() + QStringLiteral("/mimeapps.list"); }

    // Keeps the order of the handlers, because the tests compare the order as well as the ids.
    QStringList ids(const QList<URLSchemeHandler>& handlers) const
    {
        QStringList list;
        for (const URLSchemeHandler& handler : handlers)
            list.append(handler.desktopFileID);
        return list;
    }

    // The order of these members matters: the home gives the paths, the variables point the search
    // at them, and m_handlers comes last so that even its constructor sees the private folders.
    test::PrivateHome m_home;
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", systemData().toUtf8()};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", systemConfig().toUtf8()};
    // The desktop of the machine that runs the tests must not bring a list of its own into the
    // search. The test of the search order sets a value when it needs one.
    ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", nullptr};
    XdgURLSchemeHandlers m_handlers;
};

TEST_F(XdgURLSchemeHandlersTest, ListsTheApplicationsThatDeclareTheScheme)
{
    const QList<URLSchemeHandler> tel = m_handlers.handlersForScheme(QStringLiteral("tel"));
    // The user's application comes before the system's. The file vendor/phone-two.desktop has the
    // id vendor-phone-two.desktop, with the slash turned into a hyphen.
    ASSERT_EQ(ids(tel), (QStringList{QStringLiteral("dialer-one.desktop"), QStringLiteral("vendor-phone-two.desktop")}));
    EXPECT_EQ(tel[0].displayName, QStringLiteral("Dialer One"));
    EXPECT_EQ(tel[1].displayName, QStringLiteral("Phone Two"));
    EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("callto"))), QStringList{QStringLiteral("dialer-one.desktop")});
    EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("TEL"))).size(), 2) << "schemes ignore letter case";
    // Schemes are compared whole: "callto" is declared, but that does not answer for "call".
    EXPECT_TRUE(m_handlers.handlersForScheme(QStringLiteral("call")).isEmpty());
    // A line feed cannot be part of a scheme, so nothing is listed, although the text begins with
    // one that has handlers.
    EXPECT_TRUE(m_handlers.handlersForScheme(QStringLiteral("tel\nx")).isEmpty());

    EXPECT_EQ(m_handlers.displayNameOfApplication(QStringLiteral("vendor-phone-two.desktop")), QStringLiteral("Phone Two"));
    // An application that is not installed gives no value, which differs from one with an empty
    // name.
    EXPECT_EQ(m_handlers.displayNameOfApplication(QStringLiteral("velmor.desktop")), std::nullopt);
}

TEST_F(XdgURLSchemeHandlersTest, FollowsTheDesktopEntryRules)
{
    // Each case adds one entry next to the fixture's two handlers and says whether "tel" should
    // list it.
    struct Case {
        const char* what;
        QString file;
        QByteArray contents;
        bool listed;
    };
    const QByteArray tel = "x-scheme-handler/tel;";
    const Case cases[] = {
        {"NoDisplay still opens what it declares", userApplications() + QStringLiteral("/quiet.desktop"),
         application("Quiet", tel, "NoDisplay=true\n"), true},
        {"Hidden counts as removed", userApplications() + QStringLiteral("/gone.desktop"), application("Gone", tel, "Hidden=true\n"),
         false},
        {"a missing TryExec program", userApplications() + QStringLiteral("/absent.desktop"),
         application("Absent", tel, "TryExec=/nonexistent/program\n"), false},
        {"a TryExec program found in PATH", userApplications() + QStringLiteral("/present.desktop"),
         application("Present", tel, "TryExec=sh\n"), true},
        {"not an application", userApplications() + QStringLiteral("/link.desktop"),
         "[Desktop Entry]\nType=Link\nName=Link\nURL=tel:1\nMimeType=x-scheme-handler/tel;\n", false},
        {"declared in another group only", userApplications() + QStringLiteral("/other.desktop"),
         "[Desktop Entry]\nType=Application\nName=Other\n[Desktop Action Dial]\nMimeType=x-scheme-handler/tel;\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file, c.contents);
        // The applications read in an earlier round are kept, so a new file is not sure to show
        // without this call. The desktop database is not refreshed here, so a listed entry must
        // have been found by reading the files themselves.
        m_handlers.reloadApplications();
        // The file name alone is the id here because these files lie directly in the applications
        // folder, with no subfolder to add to it.
        const QString id = QFileInfo(c.file).fileName();
        EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("tel"))).contains(id), c.listed);
        QFile::remove(c.file);
    }

    // The user's hidden copy of an id hides the system's entry of that id.
    writeFile(userApplications() + QStringLiteral("/vendor-phone-two.desktop"), application("Phone Two", tel, "Hidden=true\n"));
    // The flat file vendor-phone-two.desktop and the system's vendor/phone-two.desktop come to the
    // same id. The user's folder is searched first, and its hidden entry settles the matter
    // instead of letting the search go on to the system's.
    m_handlers.reloadApplications();
    EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("tel"))), QStringList{QStringLiteral("dialer-one.desktop")});
}

TEST_F(XdgURLSchemeHandlersTest, PassesOverAnEntryThatIsANamedPipe)
{
    // A plain open of a named pipe for reading waits until somebody opens it for writing. The pipe
    // is offered in two ways, through a link from the applications folder and directly inside it,
    // so checking only the directory entry's own type would miss the first.
    const QString fifo = m_home.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, userApplications() + QStringLiteral("/pipe.desktop")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(userApplications() + QStringLiteral("/fifo.desktop")).constData(), 0600), 0);
    // The listing runs in a thread with its own handlers object, so that a reader stuck on a pipe
    // can be noticed here instead of hanging the whole test program.
    std::future<QStringList> listed = std::async(std::launch::async, [] {
        XdgURLSchemeHandlers handlers;
        QStringList ids;
        for (const URLSchemeHandler& handler : handlers.handlersForScheme(QStringLiteral("tel")))
            ids.append(handler.desktopFileID);
        return ids;
    });
    // After the time limit the failure is recorded, but the thread still has to be released: both
    // get() and the future's destructor wait for it to end.
    if (listed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the reader blocks on a named pipe";
        for (const QString& pipe : QStringList{fifo, userApplications() + QStringLiteral("/fifo.desktop")}) {
            // On Linux this open succeeds without a partner and counts as a writer, which wakes a
            // reader blocked in open. Closing it again then gives that reader the end of the file.
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK); // lets it go on
            if (fd >= 0)
                ::close(fd);
        }
    }
    EXPECT_EQ(listed.get(), (QStringList{QStringLiteral("dialer-one.desktop"), QStringLiteral("vendor-phone-two.desktop")}));
}

TEST_F(XdgURLSchemeHandlersTest, ShowsTheNameInTheUsersLanguage)
{
    // The default locale belongs to the whole process. It is set to C again before the first
    // assertion that can leave the test, so a failure does not carry German into the tests that
    // follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Replaces the fixture's entry before m_handlers has been asked anything in this test, so no
    // reload is needed.
    writeFile(userApplications() + QStringLiteral("/dialer-one.desktop"),
              application("Dialer One", "x-scheme-handler/tel;", "Name[de]=W\xc3\xa4hler Eins\nName[fr]=Composeur\n"));
    const QList<URLSchemeHandler> tel = m_handlers.handlersForScheme(QStringLiteral("tel"));
    QLocale::setDefault(QLocale::c());
    ASSERT_FALSE(tel.isEmpty());
    // The bytes c3 a4 in the entry are the UTF-8 form of U+00E4. The name marked [de] wins over
    // both the plain one and the one marked [fr].
    EXPECT_EQ(tel[0].displayName, QStringLiteral("W\u00e4hler Eins"));
}

TEST_F(XdgURLSchemeHandlersTest, FindsTheDefaultInTheSearchOrder)
{
    // The steps build on each other: each writes one more list, or replaces one, and leaves the
    // others in place. There is no reload between them, so a changed list has to be noticed at the
    // next question.
    const QString tel = QStringLiteral("tel");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("call")), std::nullopt) << "no application, no default";
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("dialer-one.desktop"))
        << "without any list, the application of the first data folder";

    // This list lies in the system's folder and yet takes away an application found in the user's,
    // which leaves the vendor's as the first one remaining.
    writeFile(systemApplications() + QStringLiteral("/mimeapps.list"), "[Removed Associations]\nx-scheme-handler/tel=dialer-one.desktop\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("vendor-phone-two.desktop"))
        << "a removed association is passed over";

    // The system's removal of dialer-one is still in force at this point. The user's list is
    // searched earlier, so its association counts; its first id is passed over because no such
    // application is installed.
    writeFile(userList(), "[Added Associations]\nx-scheme-handler/tel=not-installed.desktop;dialer-one.desktop;\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("dialer-one.desktop"))
        << "an added association of the user comes before a later removal and the installed entries";

    // Overwrites the list that held the removal. The user's association still names dialer-one,
    // but defaults are looked for in every list before associations are considered.
    writeFile(systemApplications() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("vendor-phone-two.desktop"))
        << "a default in any list comes before every association";

    // The configuration folders are searched before the data folders, so this list beats the
    // default just written beside the system's applications.
    writeFile(systemConfig() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tel=not-installed.desktop;dialer-one.desktop;\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("dialer-one.desktop"))
        << "an id that is not installed is passed over";

    // The user's own list comes before the system's configuration, so the answer changes back to
    // the vendor's application.
    writeFile(userList(), "[Added Associations]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n"
                          "[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("vendor-phone-two.desktop"));

    // The variable holds names separated by colons. The first, "Velmor-Test", in lower case gives
    // the file name velmor-test-mimeapps.list, which is read before the plain mimeapps.list of the
    // same folder.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "Velmor-Test:Other");
    writeFile(m_home.configHome() + QStringLiteral("/velmor-test-mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("dialer-one.desktop")) << "the desktop's own list comes first";
}

TEST_F(XdgURLSchemeHandlersTest, AgreesWithGioAndXdgMime)
{
    // One expected answer serves for both this class and gio. xdg-mime is held to it just in the
    // cases whose flag is set.
    struct Case {
        const char* what;
        QByteArray userList;
        QString expected;
        bool xdgMimeReadsIt; // xdg-utils 1.1.3 reads [Default Applications] alone
    };
    const Case cases[] = {
        {"no list", {}, QStringLiteral("dialer-one.desktop"), true},
        {"an added association", "[Added Associations]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n",
         QStringLiteral("vendor-phone-two.desktop"), false},
        {"a removed association", "[Removed Associations]\nx-scheme-handler/tel=dialer-one.desktop;\n",
         QStringLiteral("vendor-phone-two.desktop"), false},
        {"a default over an added association",
         "[Added Associations]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n"
         "[Default Applications]\nx-scheme-handler/tel=gone.desktop;dialer-one.desktop;\n",
         QStringLiteral("dialer-one.desktop"), true},
        {"a default that names an installed entry without the scheme in its MimeType",
         "[Default Applications]\nx-scheme-handler/tel=other-dialer.desktop;\n", QStringLiteral("other-dialer.desktop"), true},
        {"an added association of such an entry", "[Added Associations]\nx-scheme-handler/tel=other-dialer.desktop;\n",
         QStringLiteral("other-dialer.desktop"), false},
        // xdg-mime takes the first of a key given twice, GLib the last.
        {"a default given twice in one group",
         "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\nx-scheme-handler/tel=vendor-phone-two.desktop;\n",
         QStringLiteral("vendor-phone-two.desktop"), false},
        {"a default given in two groups of that name",
         "[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n[Added Associations]\n"
         "x-scheme-handler/call=dialer-one.desktop;\n[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n",
         QStringLiteral("dialer-one.desktop"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a user's list. An empty text in the table means that there is
        // no file at all, not an empty file.
        QFile::remove(userList());
        if (!c.userList.isEmpty())
            writeFile(userList(), c.userList);
        EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("tel")), c.expected);
        // The tools are optional: without an answer from one its comparison is left out, while the
        // check of m_handlers above runs in any case.
        if (const std::optional<QString> gio = test::gioDefault(QStringLiteral("x-scheme-handler/tel"))) {
            EXPECT_EQ(*gio, c.expected) << "gio";
        }
        if (const std::optional<QString> xdgMime = test::xdgMimeDefault(QStringLiteral("x-scheme-handler/tel"));
            xdgMime && c.xdgMimeReadsIt) {
            EXPECT_EQ(*xdgMime, c.expected) << "xdg-mime";
        }
    }
}

TEST_F(XdgURLSchemeHandlersTest, SettingTheDefaultEditsTheUsersListInPlace)
{
    const QByteArray before = "# chosen by hand\n"
                              "[Added Associations]\n"
                              "x-scheme-handler/tel=vendor-phone-two.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "text/html=browser.desktop\n"
                              "x-scheme-handler/tel=vendor-phone-two.desktop;other.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "text/plain=vendor-phone-two.desktop;\n";
    writeFile(userList(), before);
    // Gives the list a mode of 0640, with group reading but no access for others, so that an edit
    // which puts a new file in its place has to carry the mode over.
    QFile::setPermissions(userList(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // The first call changes an entry that exists, the second adds one for a scheme the list does
    // not mention.
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("callto"), QStringLiteral("dialer-one.desktop")));

    QByteArray expected = before;
    // The chosen id goes to the front and the former ones stay behind it as fallbacks. The new
    // callto entry follows the last entry of the group, ahead of the blank line. The similar line
    // under [Added Associations] lacks "other.desktop;", so the replacement does not touch it.
    expected.replace("x-scheme-handler/tel=vendor-phone-two.desktop;other.desktop;\n",
                     "x-scheme-handler/tel=dialer-one.desktop;vendor-phone-two.desktop;other.desktop;\n"
                     "x-scheme-handler/callto=dialer-one.desktop;\n");
    EXPECT_EQ(QString::fromUtf8(readFile(userList())), QString::fromUtf8(expected));
    // Qt also reports what the current user may do, as separate flags. The mask leaves the nine
    // mode bits for owner, group and others.
    const QFileDevice::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(userList()) & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(QDir(m_home.configHome()).entryList(QDir::Files), QStringList{QStringLiteral("mimeapps.list")})
        << "no temporary file and nothing moved aside";
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("dialer-one.desktop"));

    const std::optional<QString> xdgMime = test::xdgMimeDefault(QStringLiteral("x-scheme-handler/tel"));
    // Comes after the class's own checks, so those have run even where the test is reported as
    // skipped.
    if (!xdgMime)
        GTEST_SKIP() << "xdg-mime is not installed: its agreement is not checked";
    EXPECT_EQ(*xdgMime, QStringLiteral("dialer-one.desktop"));
}

TEST_F(XdgURLSchemeHandlersTest, MakesTheListAndItsGroupWhereMissing)
{
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("vendor-phone-two.desktop")));
    // With no list to start from, the edit writes the group header and the one entry, closed by a
    // semicolon.
    EXPECT_EQ(readFile(userList()), QByteArray("[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n"));

    // The last line has no line feed here. The edit must end it first, or the new header would
    // become part of the value; then come a blank line and the new group.
    writeFile(userList(), "[Added Associations]\ntext/plain=dialer-one.desktop;");
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
    EXPECT_EQ(readFile(userList()), QByteArray("[Added Associations]\ntext/plain=dialer-one.desktop;\n\n"
                                               "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n"));
    const std::optional<QString> xdgMime = test::xdgMimeDefault(QStringLiteral("x-scheme-handler/tel"));
    if (xdgMime) {
        EXPECT_EQ(*xdgMime, QStringLiteral("dialer-one.desktop"));
    }
}

TEST_F(XdgURLSchemeHandlersTest, EditsAListThatIsNotCleanTextInPlace)
{
    // What other programs and people leave in the file: a Latin-1 comment, a stray line, a
    // NUL, a group of their own. The own entry changes; every other byte stays.
    static const char raw[] = "# Caf\xe9 au lait\n"
                              "[Default Applications]\r\n"
                              "text/html=firefox.desktop\r\n"
                              "x-scheme-handler/tel=vendor-phone-two.desktop;\xff\xfe.desktop;\r\n"
                              "a stray line\n"
                              "nul=a\0b\n"
                              "[X-Other Tool]\n"
                              "key=\xe9t\xe9";
    // The array holds a NUL in the middle, so its length is passed: sizeof less one leaves out
    // just the terminator. Built from the pointer alone, the text would stop at "nul=a".
    const QByteArray before(raw, sizeof raw - 1);
    writeFile(userList(), before);
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
    QByteArray expected = before;
    // The edited line keeps its carriage return and the two bytes that are not UTF-8. Decoding the
    // line to text and encoding it again would lose them.
    expected.replace("x-scheme-handler/tel=vendor-phone-two.desktop;\xff\xfe.desktop;\r\n",
                     "x-scheme-handler/tel=dialer-one.desktop;vendor-phone-two.desktop;\xff\xfe.desktop;\r\n");
    EXPECT_EQ(readFile(userList()), expected);

    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("callto"), QStringLiteral("dialer-one.desktop")));
    // The new entry goes to the end of its group, right before the next header, and ends in a
    // plain line feed although the group's first lines end in CRLF. The lengths of the search text
    // are given as 10 bytes, from "b" to the end of "Other".
    expected.replace(QByteArray("b\n[X-Other", 10), QByteArray("b\nx-scheme-handler/callto=dialer-one.desktop;\n[X-Other"));
    EXPECT_EQ(readFile(userList()), expected);
    EXPECT_EQ(QDir(m_home.configHome()).entryList(QDir::Files), QStringList{QStringLiteral("mimeapps.list")}) << "nothing moved aside";
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("dialer-one.desktop"));

    // The Latin-1 comment alone, as xdg-mime sees the result.
    writeFile(userApplications() + QStringLiteral("/other-dialer.desktop"), application("Other", "x-scheme-handler/tel;"));
    // The applications have been read by now, and other-dialer has just been rewritten to declare
    // "tel", so they must be read again.
    m_handlers.reloadApplications();
    writeFile(userList(), "# Caf\xe9\n[Default Applications]\ntext/html=firefox.desktop\n");
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("other-dialer.desktop")));
    // The group is the last one in the file, so the new entry simply follows its last line; the
    // byte e9 in the comment is unchanged.
    EXPECT_EQ(readFile(userList()), QByteArray("# Caf\xe9\n[Default Applications]\ntext/html=firefox.desktop\n"
                                               "x-scheme-handler/tel=other-dialer.desktop;\n"));
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("other-dialer.desktop"));
    if (const std::optional<QString> xdgMime = test::xdgMimeDefault(QStringLiteral("x-scheme-handler/tel"))) {
        EXPECT_EQ(*xdgMime, QStringLiteral("other-dialer.desktop"));
    }
}

TEST_F(XdgURLSchemeHandlersTest, LeavesAListItCannotReadWholeAsItIs)
{
    // Each case makes the user's list in its own way. All of them must be refused by the edit and
    // passed over by the search.
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // The filler alone is 1 << 20, or 1048576, bytes. The header, the entry and the comment sign
    // push the file just over 1 MiB.
    const QByteArray large = "[Default Applications]\ntext/html=firefox.desktop\n# " + QByteArray(1 << 20, 'x') + "\n";
    const Case cases[] = {
        {"larger than 1 MiB", [&] { writeFile(userList(), large); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(userList()).constData(), 0600), 0); }},
        {"a link to a named pipe",
         [&] {
             // The pipe lies outside the configuration folder and the list is a link to it, so a
             // check that does not follow links would see no pipe.
             const QString fifo = m_home.path() + QStringLiteral("/fifo");
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, userList()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mkfifo and link do not create folders, so the one for the list has to exist before they
        // run.
        QDir().mkpath(m_home.configHome());
        c.make();
        const QFileInfo before(userList());
        // isFile() is tested first so that a pipe is not opened, which would block the test
        // itself. The shift binds tighter than the comparison: 2 << 20 is 2 MiB, enough for the
        // large case to be read.
        const QByteArray contents = before.isFile() && before.size() < 2 << 20 ? readFile(userList()) : QByteArray();
        test::CapturedStderr log;
        EXPECT_FALSE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
        // The refusal has to be reported, and once. The log is shortened in the failure message
        // because it might carry a very long line.
        EXPECT_EQ(log.linesContaining(QStringLiteral("is not changed")).size(), 1) << log.text().left(300).toStdString();
        // A link must still be a link afterwards, not replaced by a regular file.
        EXPECT_EQ(QFileInfo(userList()).isSymLink(), before.isSymLink());
        if (before.isFile()) {
            EXPECT_EQ(readFile(userList()), contents);
        }
        // With the list left out, the answer comes from the installed entries, where the user's
        // folder is first.
        EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("dialer-one.desktop"))
            << "a list that cannot be read counts as none";
        // The next case makes its list at the same path, and mkfifo and link both fail on a path
        // that exists.
        QFile::remove(userList());
        QFile::remove(m_home.path() + QStringLiteral("/fifo"));
    }
}

TEST_F(XdgURLSchemeHandlersTest, RefusesWhatWouldChangeMoreThanTheOneEntry)
{
    const QByteArray before = "[Default Applications]\ntext/html=browser.desktop;\n";
    writeFile(userList(), before);
    // Each pair would write more than one plain entry. A line feed begins a new line, and so a new
    // group or a second entry; "tel=x" would be read as the key for "tel" with a value starting at
    // "x"; the semicolon in "a;b.desktop" makes two ids. An id is no path, so a slash is refused,
    // and so are an empty scheme and an empty id.
    const std::pair<const char*, const char*> refused[] = {
        {"tel\n[Default Applications]", "dialer-one.desktop"},
        {"tel=x", "dialer-one.desktop"},
        {"", "dialer-one.desktop"},
        {"tel", "dialer-one.desktop\ntext/html=evil.desktop"},
        {"tel", "a;b.desktop"},
        {"tel", "../dialer-one.desktop"},
        {"tel", ""},
    };
    for (const auto& [scheme, id] : refused) {
        // Names both halves of the pair, since several rows share the same scheme or the same id.
        SCOPED_TRACE(scheme + std::string(" / ") + id);
        EXPECT_FALSE(m_handlers.setDefaultHandlerForScheme(QString::fromUtf8(scheme), QString::fromUtf8(id)));
    }
    // One comparison after the loop is enough, because a change by any of the calls would still
    // show in the file.
    EXPECT_EQ(readFile(userList()), before);
}

TEST(MimeAppsList, KeepsEveryByteAndReadsTheGroups)
{
    // Texts that a parser is tempted to tidy up: no line feed at the end, CRLF, an entry before
    // the first group, a line without an equals sign, bytes that are not UTF-8.
    const QByteArray cases[] = {
        "",
        "# only a comment",
        "[Default Applications]\r\nx-scheme-handler/tel=a.desktop;\r\n",
        "x-scheme-handler/tel=a.desktop\n", // an entry before any group
        "[Default Applications]\njust words\n",
        QByteArray("[Default Applications]\na=b\0c\n", 24),
        "[Default Applications]\na=\xff\xfe\n",
        "[Default Applications]\na=b\n\xec",
    };
    for (const QByteArray& contents : cases) {
        SCOPED_TRACE(contents.toStdString());
        // Parsing and writing back without an edit must give the very same bytes.
        EXPECT_EQ(MimeAppsList(contents).contents(), contents);
        MimeAppsList edited(contents);
        edited.setDefaultApplication(QStringLiteral("x-scheme-handler/tel"), QStringLiteral("velmor.desktop"));
        // The edited text is parsed afresh, so this checks what was written and not what the
        // object remembers. value(0) gives an empty string for an empty list, which makes a lost
        // entry fail the comparison instead of reading out of range.
        EXPECT_EQ(MimeAppsList(edited.contents()).defaultApplications(QStringLiteral("x-scheme-handler/tel")).value(0),
                  QStringLiteral("velmor.desktop"));
    }
    // Spaces around the key, the equals sign and the ids are dropped, and the last semicolon is
    // optional. The same key stands in three groups, and each reader must keep to its own.
    const MimeAppsList list("[Default Applications]\n  x-scheme-handler/tel = a.desktop ; b.desktop\n"
                            "[Added Associations]\nx-scheme-handler/tel=c.desktop;d.desktop;\n"
                            "[Removed Associations]\nx-scheme-handler/tel=e.desktop\n");
    const QString tel = QStringLiteral("x-scheme-handler/tel");
    EXPECT_EQ(list.defaultApplications(tel), (QStringList{QStringLiteral("a.desktop"), QStringLiteral("b.desktop")}));
    EXPECT_EQ(list.addedAssociations(tel), (QStringList{QStringLiteral("c.desktop"), QStringLiteral("d.desktop")}));
    EXPECT_EQ(list.removedAssociations(tel), QStringList{QStringLiteral("e.desktop")});
}

// GLib, and so gio, takes the last of an entry given twice, in one group or in two groups
// of one name: so do the reader and the edit, which leaves the earlier entry as it was.
TEST(MimeAppsList, ReadsAndEditsTheLastOfAnEntryGivenTwice)
{
    const QString tel = QStringLiteral("x-scheme-handler/tel");
    // read is the first default before the edit, and edited is the whole text after it. In the
    // first case the line with b.desktop becomes "velmor.desktop;b.desktop;" and the one with
    // a.desktop stays. In the second, the group between the two has the same key, and neither the
    // reading nor the edit may take it.
    const struct {
        const char* what;
        QByteArray contents;
        QString read;
        QByteArray edited;
    } cases[] = {
        {"one group", "[Default Applications]\nx-scheme-handler/tel=a.desktop;\nx-scheme-handler/tel=b.desktop;\n",
         QStringLiteral("b.desktop"),
         "[Default Applications]\nx-scheme-handler/tel=a.desktop;\nx-scheme-handler/tel=velmor.desktop;b.desktop;\n"},
        {"two groups of one name",
         "[Default Applications]\nx-scheme-handler/tel=a.desktop;\n[Added Associations]\nx-scheme-handler/tel=x.desktop;\n"
         "[Default Applications]\nx-scheme-handler/tel=c.desktop;\n",
         QStringLiteral("c.desktop"),
         "[Default Applications]\nx-scheme-handler/tel=a.desktop;\n[Added Associations]\nx-scheme-handler/tel=x.desktop;\n"
         "[Default Applications]\nx-scheme-handler/tel=velmor.desktop;c.desktop;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MimeAppsList list(c.contents);
        // Read before the edit, because the edit puts another id in front.
        EXPECT_EQ(list.defaultApplications(tel).value(0), c.read);
        list.setDefaultApplication(tel, QStringLiteral("velmor.desktop"));
        EXPECT_EQ(list.contents(), c.edited);
    }
}

} // namespace
