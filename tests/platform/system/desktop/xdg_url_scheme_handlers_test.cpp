// XdgURLSchemeHandlers against private XDG folders: two fake handler applications, the
// desktop entry rules that hide or keep one, the default's search order, and the edits of
// the user's mimeapps.list (in place, atomic, a damaged file kept aside), checked with
// xdg-mime where it is installed.

#include "system/mimeapps_list.h"
#include "system/xdg_url_scheme_handlers.h"

#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using namespace velmor;
using test::readFile;
using test::ScopedEnv;
using test::writeFile;

QByteArray application(const QByteArray& name, const QByteArray& mimeTypes, const QByteArray& more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %u\nMimeType=" + mimeTypes + "\n" + more;
}

class XdgURLSchemeHandlersTest : public ::testing::Test {
protected:
    XdgURLSchemeHandlersTest()
    {
        // Two handlers of "tel": one of the user's own, one installed for everybody below a
        // vendor folder (its id takes the folder's name).
        writeFile(userApplications() + QStringLiteral("/dialer-one.desktop"),
                  application("Dialer One", "x-scheme-handler/tel;x-scheme-handler/callto;"));
        writeFile(systemApplications() + QStringLiteral("/vendor/phone-two.desktop"),
                  application("Phone Two", "text/plain;x-scheme-handler/tel"));
    }

    QString systemData() const { return m_home.path() + QStringLiteral("/system/share"); }
    QString systemConfig() const { return m_home.path() + QStringLiteral("/system/xdg"); }
    QString userApplications() const { return m_home.dataHome() + QStringLiteral("/applications"); }
    QString systemApplications() const { return systemData() + QStringLiteral("/applications"); }
    QString userList() const { return m_home.configHome() + QStringLiteral("/mimeapps.list"); }

    QStringList ids(const QList<URLSchemeHandler>& handlers) const
    {
        QStringList list;
        for (const URLSchemeHandler& handler : handlers)
            list.append(handler.desktopFileID);
        return list;
    }

    test::PrivateHome m_home;
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", systemData().toUtf8()};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", systemConfig().toUtf8()};
    ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", nullptr};
    XdgURLSchemeHandlers m_handlers;
};

TEST_F(XdgURLSchemeHandlersTest, ListsTheApplicationsThatDeclareTheScheme)
{
    const QList<URLSchemeHandler> tel = m_handlers.handlersForScheme(QStringLiteral("tel"));
    ASSERT_EQ(ids(tel), (QStringList{QStringLiteral("dialer-one.desktop"), QStringLiteral("vendor-phone-two.desktop")}));
    EXPECT_EQ(tel[0].displayName, QStringLiteral("Dialer One"));
    EXPECT_EQ(tel[1].displayName, QStringLiteral("Phone Two"));
    EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("callto"))), QStringList{QStringLiteral("dialer-one.desktop")});
    EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("TEL"))).size(), 2) << "schemes ignore letter case";
    EXPECT_TRUE(m_handlers.handlersForScheme(QStringLiteral("call")).isEmpty());
    EXPECT_TRUE(m_handlers.handlersForScheme(QStringLiteral("tel\nx")).isEmpty());

    EXPECT_EQ(m_handlers.displayNameOfApplication(QStringLiteral("vendor-phone-two.desktop")), QStringLiteral("Phone Two"));
    EXPECT_EQ(m_handlers.displayNameOfApplication(QStringLiteral("velmor.desktop")), std::nullopt);
}

TEST_F(XdgURLSchemeHandlersTest, FollowsTheDesktopEntryRules)
{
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
        {"Hidden counts as removed", userApplications() + QStringLiteral("/gone.desktop"),
         application("Gone", tel, "Hidden=true\n"), false},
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
        const QString id = QFileInfo(c.file).fileName();
        EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("tel"))).contains(id), c.listed);
        QFile::remove(c.file);
    }

    // The user's hidden copy of an id hides the system's entry of that id.
    writeFile(userApplications() + QStringLiteral("/vendor-phone-two.desktop"), application("Phone Two", tel, "Hidden=true\n"));
    EXPECT_EQ(ids(m_handlers.handlersForScheme(QStringLiteral("tel"))), QStringList{QStringLiteral("dialer-one.desktop")});
}

TEST_F(XdgURLSchemeHandlersTest, ShowsTheNameInTheUsersLanguage)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    writeFile(userApplications() + QStringLiteral("/dialer-one.desktop"),
              application("Dialer One", "x-scheme-handler/tel;", "Name[de]=W\xc3\xa4hler Eins\nName[fr]=Composeur\n"));
    const QList<URLSchemeHandler> tel = m_handlers.handlersForScheme(QStringLiteral("tel"));
    QLocale::setDefault(QLocale::c());
    ASSERT_FALSE(tel.isEmpty());
    EXPECT_EQ(tel[0].displayName, QStringLiteral("W\u00e4hler Eins"));
}

TEST_F(XdgURLSchemeHandlersTest, FindsTheDefaultInTheSearchOrder)
{
    const QString tel = QStringLiteral("tel");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), std::nullopt) << "no entry, no default";

    writeFile(systemApplications() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("dialer-one.desktop"));

    writeFile(systemConfig() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tel=not-installed.desktop;vendor-phone-two.desktop;\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("vendor-phone-two.desktop"))
        << "an id that is not installed is passed over";

    writeFile(userList(), "[Added Associations]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n"
                          "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("dialer-one.desktop"));

    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "Velmor-Test:Other");
    writeFile(m_home.configHome() + QStringLiteral("/velmor-test-mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop\n");
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(tel), QStringLiteral("vendor-phone-two.desktop"))
        << "the desktop's own list comes first";
}

// What xdg-mime, which the desktops' tools agree with, takes as the default; std::nullopt
// where it is not installed.
std::optional<QString> xdgMimeDefault(const QString& mimeType)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_MENU_PREFIX"})
        environment.remove(QString::fromLatin1(variable));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!process.waitForFinished(10000))
        return QStringLiteral("<xdg-mime did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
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
    QFile::setPermissions(userList(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("callto"), QStringLiteral("dialer-one.desktop")));

    QByteArray expected = before;
    expected.replace("x-scheme-handler/tel=vendor-phone-two.desktop;other.desktop;\n",
                     "x-scheme-handler/tel=dialer-one.desktop;vendor-phone-two.desktop;other.desktop;\n"
                     "x-scheme-handler/callto=dialer-one.desktop;\n");
    EXPECT_EQ(QString::fromUtf8(readFile(userList())), QString::fromUtf8(expected));
    const QFileDevice::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(userList()) & modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(QDir(m_home.configHome()).entryList(QDir::Files), QStringList{QStringLiteral("mimeapps.list")})
        << "no temporary file and nothing moved aside";
    EXPECT_EQ(m_handlers.defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("dialer-one.desktop"));

    const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("x-scheme-handler/tel"));
    if (!xdgMime)
        GTEST_SKIP() << "xdg-mime is not installed: its agreement is not checked";
    EXPECT_EQ(*xdgMime, QStringLiteral("dialer-one.desktop"));
}

TEST_F(XdgURLSchemeHandlersTest, MakesTheListAndItsGroupWhereMissing)
{
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("vendor-phone-two.desktop")));
    EXPECT_EQ(readFile(userList()), QByteArray("[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop;\n"));

    writeFile(userList(), "[Added Associations]\ntext/plain=dialer-one.desktop;");
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
    EXPECT_EQ(readFile(userList()), QByteArray("[Added Associations]\ntext/plain=dialer-one.desktop;\n\n"
                                               "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n"));
    const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("x-scheme-handler/tel"));
    if (xdgMime) {
        EXPECT_EQ(*xdgMime, QStringLiteral("dialer-one.desktop"));
    }
}

TEST_F(XdgURLSchemeHandlersTest, KeepsADamagedListAsideBeforeWriting)
{
    const QByteArray damaged = "[Default Applications]\nx-scheme-handler/tel=vendor-phone-two.desktop\n\x01garbage without a key\n";
    writeFile(userList(), damaged);
    ASSERT_TRUE(m_handlers.setDefaultHandlerForScheme(QStringLiteral("tel"), QStringLiteral("dialer-one.desktop")));
    EXPECT_EQ(readFile(userList()), QByteArray("[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n"));
    const QStringList aside = QDir(m_home.configHome()).entryList({QStringLiteral("mimeapps.list.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(m_home.configHome() + u'/' + aside[0]), damaged);
}

TEST_F(XdgURLSchemeHandlersTest, RefusesWhatWouldChangeMoreThanTheOneEntry)
{
    const QByteArray before = "[Default Applications]\ntext/html=browser.desktop;\n";
    writeFile(userList(), before);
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
        SCOPED_TRACE(scheme + std::string(" / ") + id);
        EXPECT_FALSE(m_handlers.setDefaultHandlerForScheme(QString::fromUtf8(scheme), QString::fromUtf8(id)));
    }
    EXPECT_EQ(readFile(userList()), before);
}

TEST(MimeAppsList, TellsAFileFromSomethingElse)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"", true},
        {"# only a comment", true},
        {"[Default Applications]\r\nx-scheme-handler/tel=a.desktop;\r\n", true},
        {"[Default Applications]\n  x-scheme-handler/tel = a.desktop ; b.desktop\n", true},
        {"x-scheme-handler/tel=a.desktop\n", false},      // an entry before any group
        {"[Default Applications]\njust words\n", false}, // neither entry, group nor comment
        {"[Default Applications]\n=a.desktop\n", false},  // an entry without a key
        {QByteArray("[Default Applications]\na=b\0c\n", 24), false},
        {"[Default Applications]\na=\xff\xfe\n", false},  // not UTF-8
        {"[Default Applications]\na=b\n\xec", false},     // a character cut off at the end
    };
    for (const auto& [contents, valid] : cases) {
        SCOPED_TRACE(contents.toStdString());
        EXPECT_EQ(MimeAppsList::parse(contents).has_value(), valid);
    }
    const auto spaced = MimeAppsList::parse("[Default Applications]\n  x-scheme-handler/tel = a.desktop ; b.desktop\n");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->defaultApplications(QStringLiteral("x-scheme-handler/tel")),
              (QStringList{QStringLiteral("a.desktop"), QStringLiteral("b.desktop")}));
}

} // namespace
