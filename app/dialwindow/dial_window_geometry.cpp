/*
 * Window heights are built as collapsed height plus border plus whole lines, and frames are placed
 * by their exclusive bottom edge, y + height. No function keeps any state.
 */
#include "dialwindow/dial_window_geometry.h"

#include <algorithm>

namespace dialwindow {

int expandedHeight(int collapsedHeight, std::int64_t lines)
{
    // Both limits apply in 64 bits, before the cast to int. For 69 and 15 lines the result is 69 +
    // 2 + 18 * 15 = 341.
    lines = std::max<std::int64_t>(lines, 1);
    // The line limit is a setting: keep an absurd value from overflowing the height.
    lines = std::min<std::int64_t>(lines, 10000);
    return collapsedHeight + DIAL_WINDOW_LIST_BORDER_HEIGHT + DIAL_WINDOW_LIST_LINE_HEIGHT * static_cast<int>(lines);
}

int snappedExpandedHeight(int collapsedHeight, int proposedHeight)
{
    const int lines = (proposedHeight - collapsedHeight - DIAL_WINDOW_LIST_BORDER_HEIGHT) / DIAL_WINDOW_LIST_LINE_HEIGHT;
    const int height = collapsedHeight + DIAL_WINDOW_LIST_BORDER_HEIGHT + DIAL_WINDOW_LIST_LINE_HEIGHT * lines;
    // A proposal of 300 over 69 leaves 229, so 12 lines and a height of 287; anything too low for
    // one line becomes 89.
    return std::max(height, collapsedHeight + DIAL_WINDOW_LIST_BORDER_HEIGHT + DIAL_WINDOW_LIST_LINE_HEIGHT);
}

int lineCountForHeight(int collapsedHeight, int height)
{
    return (height - collapsedHeight - DIAL_WINDOW_LIST_BORDER_HEIGHT) / DIAL_WINDOW_LIST_LINE_HEIGHT;
}

QRect resizedKeepingTop(const QRect& current, int newHeight, const QRect& screen)
{
    QRect frame(current.x(), current.y(), current.width(), newHeight);
    // With a null screen there is no limit and the top edge stays.
    if (!screen.isNull() && frame.y() + frame.height() > screen.y() + screen.height())
        frame.moveTop(screen.y() + screen.height() - newHeight);
    return frame;
}

QRect frameOnScreens(const QRect& saved, const QList<QRect>& screens, const QRect& mainScreen)
{
    // One shared pixel is enough to keep the saved frame.
    for (const QRect& screen : screens) {
        if (screen.intersects(saved))
            return saved;
    }
    return QRect(mainScreen.topLeft(), saved.size());
}

} // namespace dialwindow
