// Placing a window's frame so that its title bar stays within reach.

#include "ui/window_frame.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Checks frame placement first as a pure calculation on made-up screen rectangles, then through a
// real QWidget. The calculation moves a frame without resizing it, and leaves it alone if its
// title bar can already be reached.
TEST(WindowFrame, ATitleBarOffEveryScreenIsBroughtBackAndOneOnAScreenStays)
{
    // The screens meet at x = 1280 but differ in height, so a clamped bottom shows which one was
    // used: 1024 - 40 = 984 means the left.
    const QRect left(0, 0, 1280, 1024);
    const QRect right(1280, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect frame;
        QRect expected;
    };
    // At x = -290 a 300 wide frame shows only 10 pixels, so it moves to 40 - 300 = -260, where 40
    // show.
    const Case cases[] = {
        {"on the screen", {100, 100, 300, 69}, {100, 100, 300, 69}},
        {"top edge at the screen's top", {100, 0, 300, 69}, {100, 0, 300, 69}},
        {"title bar above the screen", {100, -20, 300, 69}, {100, 0, 300, 69}},
        {"far above", {100, -5000, 300, 69}, {100, 0, 300, 69}},
        {"below the screen's bottom", {100, 1100, 300, 69}, {100, 1024 - 40, 300, 69}},
        {"left of every screen", {-400, 100, 300, 69}, {40 - 300, 100, 300, 69}},
        {"only a sliver of the top edge on the screen", {-290, 100, 300, 69}, {40 - 300, 100, 300, 69}},
        {"across both screens", {1200, 50, 300, 69}, {1200, 50, 300, 69}},
        {"above the wider screen, onto the one it overlaps most", {1300, -30, 300, 300}, {1300, 0, 300, 300}},
        {"narrower than the grip", {100, 10, 20, 20}, {100, 10, 20, 20}},
        {"nowhere at all: the first screen", {9000, 9000, 300, 69}, {1280 - 40, 1024 - 40, 300, 69}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameWithTitleBarOnScreens(c.frame, {left, right}), c.expected);
    }
    // With no screens there is nothing to clamp to, so even a negative y is kept.
    EXPECT_EQ(frameWithTitleBarOnScreens(QRect(5, -20, 10, 10), {}), QRect(5, -20, 10, 10));
}

TEST(WindowFrame, SettingTheFramePlacesTheWindowAndSizesItsClientArea)
{
    QWidget window;
    setWindowFrameRect(window, QRect(120, 140, 320, 200));
    EXPECT_EQ(windowFrameRect(window), QRect(120, 140, 320, 200));
    EXPECT_EQ(window.size(), QSize(320, 200));

    // Only a lower bound is checked, since the exact position depends on the screens present.
    setWindowFrameRect(window, QRect(120, -20, 320, 200)); // a title bar above the screen
    EXPECT_GE(window.pos().y(), 0);
}

} // namespace
} // namespace velmor
