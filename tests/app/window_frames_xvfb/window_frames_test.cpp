// The dial window, the preferences window and the status panel under a window manager:
// each opens with its title bar on the screen, where the user can take hold of it. Each
// case also writes a picture of the screen with the window in its frame.

#include "preferences_fixture.h"
#include "private_display.h"
#include "wait_until.h"
#include "window_images.h"

#include "dialwindow/DialWindowController.h"
#include "contacts/Contact.h"
#include "shell/MainMenu.h"

#include "ui/window_frame.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

namespace velmor::test {
namespace {

// openbox on the private display, for as long as the process runs.
class WindowManager {
public:
    // The function-local static starts openbox on the first call, and later calls return the same
    // object. The tests of one process therefore share one window manager, and a failed start is
    // not tried again.
    static WindowManager& shared()
    {
        static WindowManager manager;
        return manager;
    }
    // A recorded failure counts even while the process is alive: openbox may have started and
    // still not have taken the display in time.
    bool isRunning() const { return m_failure.isEmpty() && m_process.state() == QProcess::Running; }
    QString failure() const { return m_failure; }

private:
    WindowManager()
    {
        // A missing program is recorded as a failure, not raised, so that SetUp can skip the tests
        // with this text as the reason.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty()) {
            m_failure = QStringLiteral("openbox is not installed");
            return;
        }
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--sm-disable")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            m_failure = QStringLiteral("openbox did not start: ") + m_process.errorString();
            return;
        }
        // A window shown before the manager has taken the display is never framed.
        if (!waitUntil([] { return managesTheDisplay(); }, 20.0))
            m_failure = QStringLiteral("openbox did not take the display");
    }
    // Whether a window manager has announced itself on the root window.
    static bool managesTheDisplay()
    {
        // xprop prints the property's value with the words "window id" once a manager has set it
        // on the root window. If xprop is missing or does not finish in time, waitForFinished
        // returns false and the display counts as unmanaged.
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
    }
    ~WindowManager()
    {
        // The static is destroyed at process exit. openbox is first asked to end, and killed only
        // if it is still there after 5000 ms.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QProcess m_process;
    QString m_failure;
};

class WindowFramesTest : public PreferencesFixture {
protected:
    void SetUp() override
    {
        // The order of the checks matters. WindowManager::shared() starts openbox on its first
        // use, so the display has to be running before the last check. Each GTEST_SKIP returns
        // from SetUp at once, and the test body is then not run.
        if (!PrivateDisplay::shared().isRunning())
            GTEST_SKIP() << "no private X display: " << PrivateDisplay::shared().failure().toStdString();
        // On another Qt platform the windows would not reach the X server, so openbox would have
        // nothing to frame.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "the application does not run on X (" << QGuiApplication::platformName().toStdString() << ")";
        if (!WindowManager::shared().isRunning())
            GTEST_SKIP() << WindowManager::shared().failure().toStdString();
    }

    // Shows `window` and waits until the window manager has framed it.
    static bool shownInItsFrame(QWidget& window)
    {
        window.show();
        // windowHandle() is null until the native window exists, so it is tested first. The frame
        // and client rectangles are equal as long as Qt knows of no frame, so a difference between
        // them shows that the manager has added one. The result is false if this does not happen
        // in time.
        return waitUntil(
            [&] { return window.windowHandle() && window.windowHandle()->isExposed() && window.frameGeometry() != window.geometry(); },
            10.0);
    }

    // The whole screen, the window manager's frames included, as "xvfb/<name>.png".
    static void saveScreen(const QString& name)
    {
        // Pending paint and resize events are handled first, so that the picture shows the
        // window's current state.
        QApplication::processEvents();
        const QString folder = windowImageFolder() + QStringLiteral("/xvfb");
        // A failing ASSERT leaves only this helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(QDir().mkpath(folder));
        // Window 0 stands for the whole screen. Grabbing the widget itself would leave out the
        // frame, which belongs to the window manager.
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(screen.isNull());
        EXPECT_TRUE(screen.save(folder + u'/' + name + QStringLiteral(".png")));
    }

    static void expectTitleBarOnScreen(const QWidget& window)
    {
        // Three conditions together: the frame does not start above the screen, the client area
        // starts below the frame's top edge, and a point inside the title bar is on the screen.
        // For a frame at (40, 0) that point is (60, 2).
        const QRect screen = window.screen()->geometry();
        const QRect frame = window.frameGeometry();
        EXPECT_GE(frame.top(), screen.top()) << "frame " << frame.x() << "," << frame.y();
        EXPECT_GT(window.geometry().top(), frame.top()) << "no title bar above the client area";
        EXPECT_TRUE(screen.contains(QPoint(frame.left() + 20, frame.top() + 2)));
    }
};

TEST_F(WindowFramesTest, TheDialWindowOpensWithItsTitleBarOnTheScreenAndKeepsItWhenStored)
{
    // A frame stored at the very top, and one stored above the screen.
    for (const QString& stored : {QStringLiteral("40 0 320 69"), QStringLiteral("40 -20 320 69")}) {
        SCOPED_TRACE(stored.toStdString());
        // The frame is stored before the controller is made, so it is already there when the
        // window is set up.
        defaults().setObject(QStringLiteral("DialWindowFrame"), stored);
        auto environment = std::make_shared<DialWindowEnvironment>();
        environment->preferencesManager = store;
        DialWindowController dial;
        ASSERT_TRUE(dial.init(environment, QStringLiteral(VELMOR_RESOURCES_DIR "/DialWindow.ui")));
        dial.setDialWindowTitle(QStringLiteral("Velmor (Office)"));
        ASSERT_TRUE(shownInItsFrame(*dial.window()));
        expectTitleBarOnScreen(*dial.window());
        // Both stored frames end at the same place: "40 0" stays as it is, and "40 -20" is moved
        // down to y 0 with its x unchanged.
        EXPECT_EQ(dial.window()->frameGeometry().topLeft(), QPoint(40, 0));
        // Only the second stored frame contains a minus sign, so the picture is written once, for
        // the window that had to be moved.
        if (stored.contains(u'-'))
            saveScreen(QStringLiteral("dial-window-in-its-frame"));
        dial.window()->close();
    }
}

// In its frame, collapsed, the window is its input row (the call button beside the field)
// and the label row: nothing of the call history shows until the window is expanded.
TEST_F(WindowFramesTest, TheDialWindowShowsItsHistoryOnlyWhenExpanded)
{
    defaults().setObject(QStringLiteral("DialWindowFrame"), QStringLiteral("40 0 320 69"));
    auto environment = std::make_shared<DialWindowEnvironment>();
    environment->preferencesManager = store;
    DialWindowController dial;
    ASSERT_TRUE(dial.init(environment, QStringLiteral(VELMOR_RESOURCES_DIR "/DialWindow.ui")));
    dial.setDialWindowTitle(QStringLiteral("Velmor (Office)"));
    // With one call in the history, the expanded window has an entry to show.
    dial.addToCalledContacts(Contact::contactWithUserInput(QStringLiteral("030 55")));
    QWidget* window = dial.window();
    ASSERT_TRUE(shownInItsFrame(*window));
    auto* call = window->findChild<QAbstractButton*>(QStringLiteral("callButton"));
    ASSERT_TRUE(call);
    // Widgets report positions relative to their own parents. Mapping them into the window's
    // coordinates makes the rectangles comparable with each other and with window->rect().
    const auto inWindow = [&](const QWidget* widget) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); };
    // The last pass collapses the window again after it was expanded, so the way back is checked
    // too.
    for (const bool collapsed : {true, false, true}) {
        SCOPED_TRACE(collapsed ? "collapsed" : "expanded");
        dial.setDialWindowState(collapsed);
        // The new height may arrive after the call returns, hence the wait: 69 collapsed, 341
        // expanded. The rectangles below are read only after that.
        ASSERT_TRUE(waitUntil([&] { return window->height() == (collapsed ? 69 : 341); }));
        QApplication::processEvents();
        const QRect field = inWindow(dial.numberInputTextField());
        const QRect button = inWindow(call);
        EXPECT_TRUE(window->rect().contains(button));
        // QRect::right() is the last column inside the rectangle, so the button has to begin past
        // the field without overlapping it. The next check puts the field's vertical centre within
        // the button's height, which makes them one row.
        EXPECT_GT(button.left(), field.right());
        EXPECT_TRUE(button.top() <= field.center().y() && field.center().y() <= button.bottom());
        const ContactTableView* history = dial.calledContactsTableView();
        // isVisible() stays true for a widget that is merely cut off by the window's edge, so the
        // visible part is computed. A history starting at y 69 in a window 69 high (rows 0 to 68)
        // gives an empty intersection and counts as hidden.
        const QRect shown = history->isVisible() ? inWindow(history) & window->rect() : QRect();
        EXPECT_EQ(shown.isEmpty(), collapsed);
        expectTitleBarOnScreen(*window);
        saveScreen(collapsed ? QStringLiteral("dial-window-collapsed-in-its-frame") : QStringLiteral("dial-window-expanded-in-its-frame"));
    }
    window->close();
}

TEST_F(WindowFramesTest, ThePreferencesWindowOpensWithItsTitleBarOnTheScreenAndKeepsItAcrossPanes)
{
    addScripted(QStringLiteral("Office"));
    open();
    controller->showWindow();
    ASSERT_TRUE(shownInItsFrame(*controller->window()));
    expectTitleBarOnScreen(*controller->window());
    // The position is taken before the pane changes, as the reference for the checks after it.
    const int top = controller->window()->frameGeometry().top();
    const int centre = controller->window()->frameGeometry().center().x();
    saveScreen(QStringLiteral("preferences-in-its-frame"));

    // Another pane: the top edge and the horizontal centre stay.
    controller->toolbarIconClicked(PreferencesPanelController::Pane::CallHandling);
    QApplication::processEvents();
    // The centre may differ by one pixel because QRect::center() rounds to whole pixels: from x
    // 100, a width of 400 gives 299 and a width of 401 gives 300. The top edge has no such
    // rounding and must match exactly.
    ASSERT_TRUE(waitUntil([&] { return std::abs(controller->window()->frameGeometry().center().x() - centre) <= 1; }));
    EXPECT_EQ(controller->window()->frameGeometry().top(), top);
    expectTitleBarOnScreen(*controller->window());
    closeWindow();
}

TEST_F(WindowFramesTest, TheStatusPanelOpensWithItsTitleBarOnTheScreen)
{
    QString error;
    const std::unique_ptr<MainMenu> menu = MainMenu::load(QStringLiteral(VELMOR_RESOURCES_DIR "/MainMenu.ui"), &error);
    ASSERT_TRUE(menu) << error.toStdString();
    ASSERT_TRUE(shownInItsFrame(*menu->statusPanel));
    expectTitleBarOnScreen(*menu->statusPanel);
    saveScreen(QStringLiteral("status-panel-in-its-frame"));
}

// The dial window's menus with their new items, opened as the user opens them.
TEST_F(WindowFramesTest, TheMainMenusShowTheDialWindowsItems)
{
    auto environment = std::make_shared<DialWindowEnvironment>();
    environment->preferencesManager = store;
    DialWindowController dial;
    ASSERT_TRUE(dial.init(environment, QStringLiteral(VELMOR_RESOURCES_DIR "/DialWindow.ui")));
    QString error;
    const std::unique_ptr<MainMenu> menu = MainMenu::load(QStringLiteral(VELMOR_RESOURCES_DIR "/MainMenu.ui"), &error);
    ASSERT_TRUE(menu) << error.toStdString();
    // The menu bar becomes part of the dial window, so its menus open from a window that the
    // manager frames.
    dial.window()->layout()->setMenuBar(menu->menuBar);
    // Adding an action to a menu does not hand over ownership. `dial` is declared before `menu`
    // and so outlives it.
    menu->editMenu->addActions({dial.copyAction(), dial.clearAction()});
    menu->windowMenu->addAction(dial.toggleDialWindowStateAction());
    dial.showDialWindow();
    ASSERT_TRUE(shownInItsFrame(*dial.window()));
    for (QMenu* opened : {menu->editMenu.get(), menu->windowMenu.get()}) {
        dial.validateMenuItems();
        // Making the menu's action the active one on the bar pops the menu up, without a simulated
        // mouse click.
        menu->menuBar->setActiveAction(opened->menuAction());
        ASSERT_TRUE(waitUntil([&] { return opened->isVisible(); }));
        saveScreen(opened == menu->editMenu ? QStringLiteral("main-menu-edit") : QStringLiteral("main-menu-window"));
        // Closed before the next pass, so that the next picture shows one open menu.
        opened->close();
    }
    dial.window()->close();
}

} // namespace
} // namespace velmor::test
