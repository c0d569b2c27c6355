#pragma once

// Values from outside the program (a caller on the session bus, a URL, a peer, a script's
// parameters) as a log line shows them: every control character escaped, so that a value
// can neither begin a log line of its own nor drive the terminal that shows the log, and
// its length capped, so that no caller decides how much the log grows.
//
// Escapes: \n \r \t, \e for ESC, \xHH for the other C0 and C1 controls and DEL, \uHHHH for
// the line and paragraph separators and the bidirectional controls. A longer text is cut
// at the limit (never inside a surrogate pair) and ends in "...[N more]".

#include "core/export.h"
#include "core/value.h"

#include <QString>
#include <QStringView>

namespace velmor {

inline constexpr qsizetype kLoggedOutsideTextLimit = 1024;
inline constexpr qsizetype kLoggedOutsideEntryLimit = 64; // of an array or a dictionary

VELMOR_CORE_EXPORT QString loggableOutsideText(QStringView text, qsizetype limit = kLoggedOutsideTextLimit);

// The value with each of its strings (dictionary keys too) made loggable, and its arrays
// and dictionaries cut after their first entries.
VELMOR_CORE_EXPORT Value loggableOutsideValue(const Value& value);

} // namespace velmor
