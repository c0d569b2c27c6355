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
        // The program's entry as `cmake --install` writes it.
        QByteArray entry = readFile(sourceDir() + QStringLiteral("/app/shell/velmor.desktop.in"));
        entry.replace("@VELMOR_EXECUTABLE@", "/bin/true");
        writeFile(m_home.dataHome() + QStringLiteral("/applications/velmor.desktop"), entry);
    }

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

TEST_F(CallHandlingDesktopTest, TakesFreeSchemesAndHandsOneOnAsTheUserChooses)
{
    writeFile(userList(), "[Default Applications]\nx-scheme-handler/callto=dialer-one.desktop;\ntext/html=browser.desktop;\n");
    defaults().setObject(QStringLiteral("PhoneNumberFormatForCallScripts"), Value(std::int64_t(10)));
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();

    // Schemes without a default are taken, the one with a default is left alone.
    for (const char* scheme : {"call", "tel", "velmor"})
        EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QLatin1String(scheme)), QStringLiteral("velmor.desktop")) << scheme;
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("callto")), QStringLiteral("dialer-one.desktop"));
    EXPECT_TRUE(readFile(userList()).contains("text/html=browser.desktop;\n")) << "other entries stay";

    QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
    EXPECT_EQ(items(tel), (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Velmor"), QStringLiteral("Phone Two")}));
    EXPECT_EQ(tel->currentText(), QStringLiteral("Velmor"));
    EXPECT_EQ(popup(*pane, "standardCalltoApplicationPopup")->currentText(), QStringLiteral("Dialer One"));
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(),
              QStringLiteral("Velmor supports dialing URI types call:, tel:, velmor:"));
    if (const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("tel"))) {
        EXPECT_EQ(*xdgMime, QStringLiteral("velmor.desktop"));
    }
    render(*pane, QStringLiteral("preferences-call-handling"));

    tel->setCurrentIndex(2);
    emit tel->activated(2);
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("vendor-phonetwo.desktop"));
    pane->refresh();
    EXPECT_EQ(tel->currentText(), QStringLiteral("Phone Two")) << "a chosen handler stays chosen";
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(),
              QStringLiteral("Velmor supports dialing URI types call:, velmor:"));

    const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("tel"));
    if (!xdgMime)
        GTEST_SKIP() << "xdg-mime is not installed: its agreement is not checked";
    EXPECT_EQ(*xdgMime, QStringLiteral("vendor-phonetwo.desktop"));
    EXPECT_EQ(xdgMimeDefault(QStringLiteral("velmor")), QStringLiteral("velmor.desktop"));
}

TEST_F(CallHandlingDesktopTest, RendersThePaneWithAHiddenRowAndScripts)
{
    defaults().setObject(QStringLiteral("DebugURISchemeHandlers"), Value(std::int64_t(2)));
    defaults().setObject(QStringLiteral("PhoneNumberFormatForCallScripts"), Value(std::int64_t(11)));
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js")));
    const auto pane = makePane({QStringLiteral("Open CRM.js"), m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js")},
                               m_desktopHandlers);
    pane->refresh();
    EXPECT_EQ(pane->view()->height(), int(pane->callHandlingPreferencesViewOriginalHeight()) - 26);
    render(*pane, QStringLiteral("preferences-call-handling-callto-hidden"));
}

} // namespace
