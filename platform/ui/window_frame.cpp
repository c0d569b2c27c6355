/*
 * Reads and sets a top-level window by its frame corner and client size. Setting passes the
 * screens' available areas to frameWithTitleBarOnScreens(), which moves a frame whose title bar
 * could not be grasped, and applies the result.
 */
#include "ui/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace velmor {

namespace {

// The part of a title bar that a user needs to take hold of it.
constexpr int kGrip = 40;

qint64 area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : static_cast<qint64>(rect.width()) * rect.height();
}

} // namespace

QRect windowFrameRect(const QWidget& window)
{
    return QRect(window.pos(), window.size());
}

void setWindowFrameRect(QWidget& window, const QRect& frame)
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect placed = frameWithTitleBarOnScreens(frame, screens);
    window.resize(placed.size());
    // A top-level widget's move() places its frame, not its client area.
    window.move(placed.topLeft());
}

QRect frameWithTitleBarOnScreens(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return frame;
    // At least 1, so an empty intersection, whose width is 0, cannot pass the test below even for
    // a frame without width.
    const int grip = std::max(1, std::min(kGrip, frame.width()));
    const QRect topEdge(frame.x(), frame.y(), std::max(frame.width(), 1), 1);
    for (const QRect& screen : screens) {
        if (screen.intersected(topEdge).width() >= grip)
            return frame;
    }
    QRect target = screens.constFirst();
    qint64 overlap = 0;
    for (const QRect& screen : screens) {
        const qint64 shared = area(screen.intersected(frame));
        // Strictly greater: on a tie the earlier screen stays, and without overlap the first.
        if (shared > overlap) {
            overlap = shared;
            target = screen;
        }
    }
    QRect moved = frame;
    moved.moveTop(std::clamp(frame.y(), target.top(), std::max(target.top(), target.top() + target.height() - grip)));
    // For a frame 300 wide on a screen from 0 to 1919, x is held between -260 and 1880, which
    // leaves 40 pixels on the screen.
    moved.moveLeft(std::clamp(frame.x(), target.left() + grip - std::max(frame.width(), 1),
                              std::max(target.left(), target.left() + target.width() - grip)));
    return moved;
}

} // namespace velmor
