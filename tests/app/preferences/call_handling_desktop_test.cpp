// The Call Handling pane on the desktop's own default-application mechanism: a private XDG
// tree with two other dialers and the program's installed desktop entry, checked with
// xdg-mime where it is installed; and the pane's images.

#include "call_handling_fixture.h"
#include "desktop_tools.h"
#include "qt_printers.h"
#include "window_images.h"

#include "system/xdg_url_scheme_handlers.h"

namespace {

using namespace velmor;
using namespace velmor::test;

// Runs the pane against the real XDG lookup instead of the fake handlers. The base class has
// already set up the private home when the members below redirect the system directories into it,
// and the constructor body then fills both trees.
class CallHandlingDesktopTest : public CallHandlingFixture {
protected:
    CallHandlingDesktopTest()
    {
        writeFile(m_home.dataHome() + QStringLiteral("/applications/dialer-one.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Dialer One\nExec=true %u\n"
                  "MimeType=x-scheme-handler/call;x-scheme-handler/callto;x-scheme-handler/tel;\n");
        // The entry lies in a subdirectory, and a desktop file id joins the path below
        // "applications" with dashes, so this application's id is "vendor-phonetwo.desktop".
        writeFile(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Phone Two\nExec=true %u\nMimeType=x-scheme-handler/tel;\n");
        installOwnEntry();
        // This comes after the entries are written, because the databases are built from the
        // entries found at that moment. A test that adds an entry later has to refresh them again.
        refreshDesktopDatabases();
    }

    // As the package's trigger and the per-user install leave them.
    void refreshDesktopDatabases()
    {
        EXPECT_TRUE(refreshDesktopDatabase(m_home.dataHome() + QStringLiteral("/applications")));
        EXPECT_TRUE(refreshDesktopDatabase(systemData() + QStringLiteral("/applications")));
    }

    // The program's entry as `cmake --install` writes it.
    void installOwnEntry()
    {
        QByteArray entry = readFile(sourceDir() + QStringLiteral("/app/shell/org.velmor.Velmor.desktop.in"));
        // The placeholder has to become a program that exists: GLib does not load an entry whose
        // Exec program cannot be found. /bin/true also does nothing if it is ever started.
        entry.replace("@VELMOR_EXECUTABLE@", "/bin/true");
        writeFile(ownEntry(), entry);
    }
    QString ownEntry() const { return m_home.dataHome() + QStringLiteral("/applications/org.velmor.Velmor.desktop"); }

    QString systemData() const { return m_home.path() + QStringLiteral("/system/share"); }
    // The user's own association list. A test that wants one writes it before making the pane; the
    // tests then read it back to see what the pane changed.
    QString userList() const { return m_home.configHome() + QStringLiteral("/mimeapps.list"); }

    // What the desktop's tools take as the default of `scheme`.
    static std::optional<QString> xdgMimeDefault(const QString& scheme)
    {
        // The "test::" is needed: without it the name would find this member function instead of
        // the free one. The result is empty where the tool cannot be asked, and callers then leave
        // out that comparison.
        return test::xdgMimeDefault(QStringLiteral("x-scheme-handler/") + scheme);
    }
    static std::optional<QString> gioDefault(const QString& scheme)
    {
        return test::gioDefault(QStringLiteral("x-scheme-handler/") + scheme);
    }

    static void render(CallHandlingPane& pane, const QString& name)
    {
        // ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failed
        // image, though it is still marked as failed.
        ASSERT_TRUE(QDir().mkpath(windowImageFolder()));
        const QString path = windowImageFolder() + u'/' + name + QStringLiteral(".png");
        ASSERT_TRUE(pane.view()->grab().save(path)) << path.toStdString();
    }

    // Members are initialised in this order, so the environment is in place before the handlers
    // are made on the last line. Moving that line up could let them see the real system's
    // applications.
    ScopedEnv m_dataDirs{"XDG_DATA_DIRS", systemData().toUtf8()};
    ScopedEnv m_configDirs{"XDG_CONFIG_DIRS", (m_home.path() + QStringLiteral("/system/xdg")).toUtf8()};
    // A desktop name would bring in further lists named after that desktop, so the lookup is held
    // to the plain mimeapps.list.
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

    // The list is compared byte for byte, so not even the program's own scheme may be written. It
    // need not be: the installed entry alone already makes the program the default of velmor.
    EXPECT_EQ(readFile(userList()), before) << "nothing is claimed while another application opens the links";
    for (const char* scheme : {"call", "callto", "tel"})
        EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QLatin1String(scheme)), QStringLiteral("dialer-one.desktop")) << scheme;
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("velmor")), QStringLiteral("org.velmor.Velmor.desktop"));

    QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
    // The installed entry already puts Velmor among the handlers, so it stands in its found place
    // instead of being added at the end. Index 1 is therefore Velmor and index 2 Phone Two in the
    // choices below.
    EXPECT_EQ(items(tel), (QStringList{QStringLiteral("Dialer One"), QStringLiteral("Velmor"), QStringLiteral("Phone Two")}));
    EXPECT_EQ(tel->currentText(), QStringLiteral("Dialer One"));
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(), QStringLiteral("Velmor supports dialing URI type velmor:"));
    if (const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("call"))) {
        EXPECT_EQ(*xdgMime, QStringLiteral("dialer-one.desktop"));
    }
    render(*pane, QStringLiteral("preferences-call-handling-desktop-handlers"));

    // setCurrentIndex does not emit activated, which Qt keeps for a user's action, so the test
    // emits it to stand for the click.
    tel->setCurrentIndex(1);
    emit tel->activated(1);
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("org.velmor.Velmor.desktop"));
    // The old text ends inside [Default Applications], so the new tel line can follow it and the
    // user's text remains an unchanged beginning.
    EXPECT_TRUE(readFile(userList()).startsWith(before)) << "the user's entries stay as they were";
    tel->setCurrentIndex(2);
    emit tel->activated(2);
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("vendor-phonetwo.desktop"));
    // Another refresh must not claim tel back, although the program held it a moment ago.
    pane->refresh();
    EXPECT_EQ(tel->currentText(), QStringLiteral("Phone Two")) << "a chosen handler stays chosen";
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(), QStringLiteral("Velmor supports dialing URI type velmor:"));
}

TEST_F(CallHandlingDesktopTest, TakesOnlySchemesNoOtherApplicationOpens)
{
    // The entries go but the databases are not refreshed, so the caches still name both dialers.
    // An id whose desktop file is gone must not count as another application.
    QFile::remove(m_home.dataHome() + QStringLiteral("/applications/dialer-one.desktop"));
    QFile::remove(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"));
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();
    const QByteArray list = readFile(userList());
    for (const char* scheme : {"call", "callto", "tel"}) {
        // The user has no list of their own in this test, so these lines come from the pane. The
        // closing semicolon and line break are part of the expected form.
        EXPECT_TRUE(list.contains(QByteArray("x-scheme-handler/" + QByteArray(scheme) + "=org.velmor.Velmor.desktop;\n"))) << scheme;
        EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QLatin1String(scheme)), QStringLiteral("org.velmor.Velmor.desktop"));
    }
    EXPECT_EQ(control<QLabel>(*pane, "uriTypeDescriptionText")->text(),
              QStringLiteral("Velmor supports dialing URI types call:, callto:, tel:, velmor:"));
    if (const std::optional<QString> xdgMime = xdgMimeDefault(QStringLiteral("tel"))) {
        EXPECT_EQ(*xdgMime, QStringLiteral("org.velmor.Velmor.desktop"));
    }
}

// A user's choice of any installed application, whether or not its entry declares the
// scheme, stays the default: the program is then not the only handler.
TEST_F(CallHandlingDesktopTest, KeepsTheApplicationTheUserChoseThoughItDeclaresNoScheme)
{
    QFile::remove(m_home.dataHome() + QStringLiteral("/applications/dialer-one.desktop"));
    QFile::remove(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"));
    writeFile(m_home.dataHome() + QStringLiteral("/applications/other.desktop"),
              "[Desktop Entry]\nType=Application\nName=Other Phone\nExec=true %u\n");
    // The caches now drop both dialers. The new entry has no MimeType line, so just the user's
    // list can connect it with tel.
    refreshDesktopDatabases();
    const struct {
        const char* what;
        QByteArray list;
    } cases[] = {
        {"a default", "[Default Applications]\nx-scheme-handler/tel=other.desktop;\n"},
        {"an added association", "[Added Associations]\nx-scheme-handler/tel=other.desktop;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, which also clears away what the pane of the case before
        // added.
        writeFile(userList(), c.list);
        // The tools are asked before the pane exists, so that the later comparison shows whether
        // the pane changed what they see.
        const std::optional<QString> gioBefore = gioDefault(QStringLiteral("tel"));
        const std::optional<QString> xdgMimeBefore = xdgMimeDefault(QStringLiteral("tel"));
        const auto pane = makePane({}, m_desktopHandlers);
        pane->refresh();

        EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("tel")), QStringLiteral("other.desktop"));
        // Only the beginning is compared, because no other application opens call and callto and
        // the pane may add lines for those below.
        EXPECT_TRUE(readFile(userList()).startsWith(c.list)) << "the tel entry stays as the user wrote it";
        EXPECT_FALSE(readFile(userList()).contains("x-scheme-handler/tel=org.velmor")) << "nothing is claimed";
        QComboBox* tel = popup(*pane, "standardTelApplicationPopup");
        EXPECT_EQ(tel->currentText(), QStringLiteral("Other Phone"));
        if (gioBefore) {
            EXPECT_EQ(*gioBefore, QStringLiteral("other.desktop"));
            EXPECT_EQ(gioDefault(QStringLiteral("tel")), gioBefore) << "gio";
        }
        if (xdgMimeBefore && c.list.startsWith("[Default")) { // xdg-utils 1.1.3 reads [Default Applications] alone
            EXPECT_EQ(*xdgMimeBefore, QStringLiteral("other.desktop"));
            EXPECT_EQ(xdgMimeDefault(QStringLiteral("tel")), xdgMimeBefore) << "xdg-mime";
        }
    }
}

// Installed without the desktop database (as a bare `cmake --install` once left it), the
// program's entry opens no link for gio: the program sees what gio sees and names itself
// the default of its own scheme, so that gio finds it.
TEST_F(CallHandlingDesktopTest, NamesItselfTheDefaultOfItsSchemeWhereTheDesktopDoesNotKnowIt)
{
    // If the cache had never been made, the test would prove nothing, so it ends here in that
    // case.
    ASSERT_TRUE(QFile::remove(m_home.dataHome() + QStringLiteral("/applications/mimeinfo.cache")));
    if (const std::optional<QString> gio = gioDefault(QStringLiteral("velmor"))) {
        // An empty text means that gio answered and named no handler; an absent value means that
        // gio could not be asked.
        EXPECT_EQ(*gio, QString()) << "gio knows no handler before";
    }
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("velmor")), std::nullopt);
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();
    EXPECT_EQ(m_desktopHandlers->defaultHandlerForScheme(QStringLiteral("velmor")), QStringLiteral("org.velmor.Velmor.desktop"));
    if (const std::optional<QString> gio = gioDefault(QStringLiteral("velmor"))) {
        EXPECT_EQ(*gio, QStringLiteral("org.velmor.Velmor.desktop"));
    }
}

TEST_F(CallHandlingDesktopTest, ClaimsNothingWithoutItsInstalledEntry)
{
    // Run from the build: the entry is not installed, the one other dialer stays the user's.
    QFile::remove(ownEntry());
    // Dialer One is left as the one installed application for tel. The program must not count as a
    // handler although the cache still lists its removed entry.
    QFile::remove(systemData() + QStringLiteral("/applications/vendor/phonetwo.desktop"));
    writeFile(userList(), "[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n");
    const auto pane = makePane({}, m_desktopHandlers);
    pane->refresh();
    // The exact comparison also covers velmor: without an installed entry the program does not
    // even claim its own scheme.
    EXPECT_EQ(readFile(userList()), QByteArray("[Default Applications]\nx-scheme-handler/tel=dialer-one.desktop;\n"));
    EXPECT_EQ(popup(*pane, "standardTelApplicationPopup")->currentText(), QStringLiteral("Dialer One"));
}

TEST_F(CallHandlingDesktopTest, RendersThePaneWithAHiddenRowAndScripts)
{
    // The value 2 hides the callto row alone. A row is 26 pixels high, so the pane is expected to
    // be that much lower than it was laid out.
    defaults().setObject(QStringLiteral("DebugURISchemeHandlers"), Value(std::int64_t(2)));
    defaults().setObject(QStringLiteral("PhoneNumberFormatForCallScripts"), Value(std::int64_t(11)));
    // The active script must be spelled exactly as in the list given to makePane, since an unknown
    // one selects the empty item.
    defaults().setObject(QStringLiteral("ActiveCallScript"), Value(m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js")));
    const auto pane =
        makePane({QStringLiteral("Open CRM.js"), m_home.dataHome() + QStringLiteral("/Velmor/Scripts/Log calls.js")}, m_desktopHandlers);
    pane->refresh();
    EXPECT_EQ(pane->view()->height(), int(pane->callHandlingPreferencesViewOriginalHeight()) - 26);
    render(*pane, QStringLiteral("preferences-call-handling-callto-hidden"));
}

} // namespace
