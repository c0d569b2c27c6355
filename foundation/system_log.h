#pragma once

// The system log call that QKLog writes through: one record per call on standard error,
// led by the local date and time to the millisecond, the process name and the process
// and thread identifiers:
//
//   2026-12-17 09:41:07.123 Velmor[4711:4712] the line
//
// The line is written as it is (it is never a format); a line feed ends the record when
// the line has none. The record goes out in one write(2), so records of several threads
// do not interleave.

#include <QString>
#include <QStringView>

namespace QKFoundation {

// The process name as the records carry it (the executable's file name).
QString processName();

void systemLog(QStringView line);

} // namespace QKFoundation
