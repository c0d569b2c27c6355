#pragma once

// Where a top-level window lies as the user sees it. Qt's setGeometry() places a window's
// client area, so under a window manager its title bar lands above that point: a client
// area at y = 0 puts the title bar off the screen, where the window cannot be dragged.
// These place the frame instead. A window frame rectangle here is the top-left corner of
// the window manager's frame (title bar included: a top-level widget's pos()) with the
// size of the client area; without a window manager (offscreen, plain Xvfb) both corners
// are one.

#include "ui/export.h"

#include <QList>
#include <QRect>

class QWidget;

namespace velmor {

// The window's frame rectangle: QRect(pos(), size()).
VELMOR_UI_EXPORT QRect windowFrameRect(const QWidget& window);

// Sizes the client area and puts the frame's top-left corner where `frame` says, moved
// first so that its title bar lies on a screen (frameWithTitleBarOnScreens() over the
// screens' available areas). Also before the window is shown: the window manager then
// places the frame there.
VELMOR_UI_EXPORT void setWindowFrameRect(QWidget& window, const QRect& frame);

// `frame` as it can be reached: unchanged when a stretch of its top edge, 40 pixels wide
// (or the whole edge of a narrower window), lies on one of `screens`; otherwise moved, size
// kept, onto the screen it overlaps most (the first when it overlaps none), its top edge
// inside that screen and 40 pixels of it across. No screens: unchanged.
VELMOR_UI_EXPORT QRect frameWithTitleBarOnScreens(const QRect& frame, const QList<QRect>& screens);

} // namespace velmor
