/*
 * Makes real pointer clicks on a private X display to prove that the caller cards let them
 * through. An ordinary window is shown first, the card above it, and xdotool clicks at the card's
 * centre; the window beneath must receive the click and the card must not become active. Without
 * the display, the X platform or xdotool the test is skipped.
 */
#include "callwindows_fixture.h"

#include "callwindows/floating_window.h"

#include "private_display.h"
#include "wait_until.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

namespace {

using velmor::test::PrivateDisplay;
using velmor::test::waitUntil;

// An ordinary window that counts the clicks it gets.
class Beneath final : public QWidget {
public:
    QList<QPoint> presses;

protected:
    // Keeps the position on the screen and not within the widget, so that it can be compared with
    // the point clicked.
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->globalPosition().toPoint()); }
};

class ClickThroughTest : public velmor::test::CallWindowsTest {
protected:
    // GTEST_SKIP returns at once, so xdotool is looked up only once the display and the platform
    // fit, and a skip here keeps the test body from running.
    void SetUp() override
    {
        if (!PrivateDisplay::shared().isRunning())
            GTEST_SKIP() << "no private X display: " << PrivateDisplay::shared().failure().toStdString();
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "the application does not run on X (" << QGuiApplication::platformName().toStdString() << ")";
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            GTEST_SKIP() << "xdotool is not installed: no real click can be made";
    }

    // A real click of the X server's pointer at `point`, as a user's mouse makes it.
    bool clickAt(QPoint point)
    {
        QProcess process;
        process.start(xdotool, {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                QStringLiteral("click"), QStringLiteral("1")});
        // False as well when xdotool did not start or took more than 10 s. Success means the click
        // was sent; the window gets it later, through the event loop.
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // A widget has no window handle before its native window is created, hence the first check.
    static bool exposed(QWidget& widget) { return widget.windowHandle() && widget.windowHandle()->isExposed(); }

    QString xdotool;
};

TEST_F(ClickThroughTest, AClickOnACardReachesTheWindowBeneathAndTheCardNeverGetsActive)
{
    Beneath beneath;
    beneath.setWindowTitle(QStringLiteral("Beneath"));
    beneath.setGeometry(ghostwindow::mainScreenGeometry().adjusted(100, 100, -100, -100));
    beneath.show();
    // The window beneath must be on the screen before the card comes, so that the card is placed
    // above it.
    ASSERT_TRUE(waitUntil([&] { return exposed(beneath); }));

    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0000"), QStringLiteral("Al")));
    ASSERT_TRUE(window());
    ASSERT_TRUE(waitUntil([&] { return exposed(*window()); }));
    const QPoint centre = window()->geometry().center();
    // If the card's centre lay outside the window beneath, a missing click would prove nothing.
    ASSERT_TRUE(beneath.geometry().contains(centre));

    ASSERT_TRUE(clickAt(centre));
    ASSERT_TRUE(waitUntil([&] { return !beneath.presses.isEmpty(); })) << "the click did not go through the card";
    EXPECT_EQ(beneath.presses.constFirst(), centre);
    EXPECT_TRUE(window()->isVisible());

    // Neither showing nor clicking made the card the active window; a second card neither.
    arbiter->showCallerIDGhostWindowForDictionary(card(QStringLiteral("0001"), QStringLiteral("Bo")));
    QApplication::processEvents();
    // The centre is read again, because a second card has changed the window's height.
    ASSERT_TRUE(clickAt(window()->geometry().center()));
    ASSERT_TRUE(waitUntil([&] { return beneath.presses.size() == 2; }));
    EXPECT_NE(QApplication::activeWindow(), window());
    EXPECT_FALSE(window()->isActiveWindow());
}

} // namespace
