#pragma once

// The window frame around a new pane of the preferences window.

#include "preferences/export.h"

#include <QRect>
#include <QSize>

// `window` resized so that `newPane` takes the place of `currentPane`: the bars above the
// pane keep their height, the top edge and the horizontal centre stay where they are.
VELMOR_PREFERENCES_EXPORT QRect windowFrameForPane(const QRect& window, const QSize& currentPane, const QSize& newPane);
