// Bringing the program to the front (an incoming call with PutAppToFrontWithIncomingCall, a
// call placed from outside, the tray icon) while none of its windows is active: the dial
// window is shown, raised and made the active window.

#include "shell_fixture.h"

#include "shell/QKApplication.h"

#include "qt_printers.h"
#include "wait_until.h"

#include <QApplication>
#include <QWidget>

namespace velmor::test {
namespace {

class BringToFrontTest : public ShellFixture {
protected:
    BringToFrontTest()
    {
        storeTestLine(QStringLiteral("Office"));
        startUp();
        application()->setDelegate(controller);
    }
    ~BringToFrontTest() override { application()->setDelegate(nullptr); }

    static QKApplication* application() { return static_cast<QKApplication*>(qApp); }
};

TEST_F(BringToFrontTest, TheClosedDialWindowComesBackAsTheActiveWindow)
{
    QWidget* window = dialWindow->window();
    window->close();
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));

    application()->activateIgnoringOtherApps(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));

    // Without "ignoring other applications" nothing is taken from the user.
    window->close();
    QApplication::setActiveWindow(nullptr);
    application()->activateIgnoringOtherApps(false);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace velmor::test
