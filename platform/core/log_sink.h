#pragma once

#include "core/export.h"

#include <QString>

namespace velmor {

// Where the core library writes its own diagnostics: failed assertions and exceptions
// caught at an event-loop boundary. Until the application plugs in its logger, messages
// go to standard error, one line each, as UTF-8.
//
// A sink is a plain function so that it can be swapped from any thread without locking
// and stays callable while the process winds down. It must not throw.
using LogSink = void (*)(const QString& message);

// Installs `sink` for the whole process and returns the previous one; null puts the
// standard-error sink back.
VELMOR_CORE_EXPORT LogSink setLogSink(LogSink sink);

// Hands one message (without a trailing line break) to the current sink.
VELMOR_CORE_EXPORT void logToSink(const QString& message) noexcept;

} // namespace velmor
