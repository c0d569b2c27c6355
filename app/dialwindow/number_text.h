#pragma once

// The text of a number on its way to a line, whichever way it came (typed, pasted, a link,
// the session bus, a colleague's record, a script): the ends trimmed of white space and of
// control and format characters, each white-space character inside made one blank (runs
// stay runs), and every other control or format character inside removed. What is left
// can be dialled, shown and stored in any of the program's files. Pure.

#include "dialwindow/export.h"

#include <QString>

VELMOR_DIALWINDOW_EXPORT QString cleanedNumberText(const QString& text);
