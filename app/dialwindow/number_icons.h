#pragma once

// The number icons of contact rows: a small telephone per number type, in three styles.
// Images are named "<type word>-phone<suffix>": type words "home", "mobile", "work",
// "other"; suffixes "" (any number), "-selected" (the number that will be dialled, on the
// selected row or in a focused icon view), "-preselected" (that number elsewhere). They are
// drawn once per name and scale, and kept for the run. Main thread only.

#include "dialwindow/export.h"

#include <QImage>
#include <QString>

namespace dialwindow {

// The type word of a number type ("Number type home", ...): unknown types are "other".
VELMOR_DIALWINDOW_EXPORT QString numberIconTypeWord(const QString& numberType);
// The image of that name, 16 x 16 points at `devicePixelRatio`; null for an unknown name.
VELMOR_DIALWINDOW_EXPORT QImage numberIconNamed(const QString& name, qreal devicePixelRatio = 1.0);

} // namespace dialwindow
