// The Call Handling pane on the desktop's own default-application mechanism: a private XDG
// tree with two other dialers and the program's installed desktop entry, checked with
// xdg-mime where it is installed; and the pane's images.

#include "call_handling_fixture.h"
#include "qt_printers.h"
#include "window_images.h"

#include "system/xdg_url_scheme_handlers.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

using namespace velmor;
using namespace velmor::test;

class CallHandlingDesktopTest : public CallHandlingFixture {
protected:
    CallHandlingDesktopTest()
    {
        writeFile(m_home.dataHome() + QStringLiteral("/applications/dialer-one.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Dialer One\nExec=true %u\n"
                  "MimeType=x-scheme-handler/call;x-scheme-handler/callto;x-scheme-handler/tel;\n");
        writeFile(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Phone Two\nExec=true %u\nMimeType=x-scheme-handler/tel;\n");
        installOwnEntry();
    }

    // The program's entry as `cmake --install` writes it.
    void installOwnEntry()
    {
        QByteArray entry = readFile(sourceDir() + QStringLiteral("/app/shell/org.velmor.Velmor.desktop.in"));
        entry.replace("@VELMOR_EXECUTABLE@", "/bin/true");
        writeFile(ownEntry(), entry);
    }
    QString ownEntry() const { return m_home.dataHome() + QStringLiteral("/applications/org.velmor.Velmor.desktop"); }

    QString systemData() const { return m_home.path() + QStringLiteral("/system/share"); }
    QString userList() const { return m_home.configHome() + QStringLiteral("/mimeapps.list"); }

    // What xdg-mime takes as the default of `scheme`; std::nullopt where it is not installed.
    static std::optional<QString> xdgMimeDefault(const QString& scheme)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (program.isEmpty())
            return std::nullopt;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                     "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_MENU_PREFIX"})
            environment.remove(QString::fromLatin1(variable));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
        if (!process.waitForFinished(10000))
            return QStringLiteral("<xdg-mime did not finish>");
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static void render(CallHandlingPane& pane, const QString& name)
    {
        ASSERT_TRUE(QDir().mkpath(windowImageFolder()));
        const QString path = windowImageFolder() + u'/' + name + QStringLiteral(".png");
        ASSERT_TRUE(pane.view()->grab().save(path)) << path.toStdString();
    }

    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", systemData().toUtf8()};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", (m_home.path() + QStringLiteral("/system/xdg")).toUtf8()};
    ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", nullptr};
    std::shared_ptr<URLSchemeHandlers> m_desktopHandlers = makeXdgURLSchemeHandlers();
};

TEST_F(CallHandlingDesktopTest, LeavesTheUsersHandlersAndHandsOneOnAsTheUserChooses)
{
    // Dialer One is the default of tel only by an added association, of call only as the
    // one installed application that declares it; neither is taken from it.
    const QByteArray before = "[Added Associations]\nx-scheme-handler/tel=dialer-one.desktop;\n"
                              "[Default Applications]\ntext/html=browser.desktop;\n";
    writeFile(userList(), before);
    defaults().setObject(QStringLiteral("PhoneNumberFormatForCallScripts"), Value(std::int64_t(10)));
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();

    EXPECT_EQ(readFile(userList()), before) << "nothing is claimed while another application opens the links";
    for (const char* scheme : {"call", "callto", "tel"})
        EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QLatin1String(scheme)), QStringLiteral("dialer-one.desktop")) << scheme;
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("velmor")), QStringLiteral("org.velmor.Velmor.desktop"));

    QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
    EXPECT_EQ(items(tel), (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Velmor"), QStringLiteral("Phone Two")}));
    EXPECT_EQ(tel->currentText(), QStringLiteral("Dialer One"));
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(), QStringLiteral("Velmor supports dialing URI type velmor:"));
    if (const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("call"))) {
        EXPECT_EQ(*xdgMime, QStringLiteral("dialer-one.desktop"));
    }
    render(*pane, QStringLiteral("preferences-call-handling-desktop-handlers"));

    tel->setCurrentIndex(1);
    emit tel->activated(1);
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("org.velmor.Velmor.desktop"));
    EXPECT_TRUE(readFile(userList()).startsWith(before)) << "the user's entries stay as they were";
    tel->setCurrentIndex(2);
    emit tel->activated(2);
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("vendor-phonetwo.desktop"));
    pane->refresh();
    EXPECT_EQ(tel->currentText(), QStringLiteral("Phone Two")) << "a chosen handler stays chosen";
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(), QStringLiteral("Velmor supports dialing URI type velmor:"));
}

TEST_F(CallHandlingDesktopTest, TakesOnlySchemesNoOtherApplicationOpens)
{
    QFile::remove(m_home.dataHome() + QStringLiteral("/applications/dialer-one.desktop"));
    QFile::remove(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"));
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();
    const QByteArray list = readFile(userList());
    for (const char* scheme : {"call", "callto", "tel"}) {
        EXPECT_TRUE(list.contains(QByteArray("x-scheme-handler/" + QByteArray(scheme) + "=org.velmor.Velmor.desktop;\n"))) << scheme;
        EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QLatin1String(scheme)), QStringLiteral("org.velmor.Velmor.desktop"));
    }
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(),
              QStringLiteral("Velmor supports dialing URI types call:, callto:, tel:, velmor:"));
    if (const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("tel"))) {
        EXPECT_EQ(*xdgMime, QStringLiteral("org.velmor.Velmor.desktop"));
    }
}

TEST_F(CallHandlingDesktopTest, ClaimsNothingWithoutItsInstalledEntry)
{
    // Run from the build: the entry is not installed, the one other dialer stays the user's.
    QFile::remove(ownEntry());
    QFile::remove(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"));
    writeFile(userList(), "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n");
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();
    EXPECT_EQ(readFile(userList()), QByteArray("[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n"));
    EXPECT_EQ(popup(*pane, "standardTelApplicationPopup")->currentText(), QStringLiteral("Dialer One"));
}

TEST_F(CallHandlingDesktopTest, RendersThePaneWithAHiddenRowAndScripts)
{
    defaults().setObject(QStringLiteral("DebugURISchemeHandlers"), Value(std::int64_t(2)));
    defaults().setObject(QStringLiteral("PhoneNumberFormatForCallScripts"), Value(std::int64_t(11)));
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js")));
    const auto pane =
        makePane({QStringLiteral("Open CRM.js"), m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js")}, m_desktopHandlers);
    pane->refresh();
    EXPECT_EQ(pane->view()->height(), int(pane->callHandlingPreferencesViewOriginalHeight()) - 26);
    render(*pane, QStringLiteral("preferences-call-handling-callto-hidden"));
}

} // namespace
