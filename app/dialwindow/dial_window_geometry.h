#pragma once

// The dial window's heights and frames. The figures are in points, as the window's
// design gives them; frames are in Qt's screen coordinates (origin at the top left), so a
// window whose top edge stays keeps its y.

#include "dialwindow/export.h"

#include <QList>
#include <QRect>

#include <cstdint>

namespace dialwindow {

// The height of the window's top part, which is all a collapsed window shows.
inline constexpr int kDialWindowCollapsedHeight = 69;
inline constexpr int DIAL_WINDOW_LIST_BORDER_HEIGHT = 2;
inline constexpr int DIAL_WINDOW_LIST_LINE_HEIGHT = 18;

// The height of an expanded window that shows `lines` history lines (below 1 counts as 1).
VELMOR_DIALWINDOW_EXPORT int expandedHeight(int collapsedHeight, std::int64_t lines);
// The height a user's resize of an expanded window snaps to: whole lines, at least one.
VELMOR_DIALWINDOW_EXPORT int snappedExpandedHeight(int collapsedHeight, int proposedHeight);
// The history lines that a window of that height shows (cut toward zero).
VELMOR_DIALWINDOW_EXPORT int lineCountForHeight(int collapsedHeight, int height);
// `current` grown or shrunk to `newHeight` with its top edge in place; a bottom edge that
// would fall below `screen` is put on the screen's bottom edge.
VELMOR_DIALWINDOW_EXPORT QRect resizedKeepingTop(const QRect& current, int newHeight, const QRect& screen);
// A saved frame as it can be shown: unchanged when it meets one of `screens`, else moved
// (size kept) to the top left of `mainScreen`'s available area.
VELMOR_DIALWINDOW_EXPORT QRect frameOnScreens(const QRect& saved, const QList<QRect>& screens, const QRect& mainScreen);

} // namespace dialwindow
