#pragma once

// What the floating windows share: a frameless, translucent tool window that stays on
// top, never takes the focus or becomes the active window, and lets every mouse click
// through to the window beneath. They are hidden, never closed, when they go.
//
// On a desktop without a compositor, the translucent background shows opaque.

#include "callwindows/export.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace ghostwindow {

// The flags every floating window carries.
VELMOR_CALLWINDOWS_EXPORT Qt::WindowFlags floatingWindowFlags();
// Makes `window` a floating window (flags and attributes above); call before showing it.
VELMOR_CALLWINDOWS_EXPORT void makeFloating(QWidget& window);
// Shows a floating window in front without activating it.
VELMOR_CALLWINDOWS_EXPORT void orderFront(QWidget& window);

// The main screen's geometry (the primary screen), in Qt's coordinates.
VELMOR_CALLWINDOWS_EXPORT QRect mainScreenGeometry();
// A frame of `size` centred on the main screen.
VELMOR_CALLWINDOWS_EXPORT QRect centredOnMainScreen(QSize size);

// The system font of the application at `pixelSize` (sizes are in points of the
// window's coordinates, one pixel each at scale 1).
VELMOR_CALLWINDOWS_EXPORT QFont systemFont(int pixelSize, bool bold = false);

// A size as the log lines write it: "{w, h}" (frames: velmor::describeFrame()).
VELMOR_CALLWINDOWS_EXPORT QString describe(QSize size);

} // namespace ghostwindow
