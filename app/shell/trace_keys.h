#pragma once

// The trace keys under which the application shell logs, beside those of the modules it
// drives (QKTelephony/QKTelephonyTraceKeys.h, connections/trace_keys.h,
// localusers/trace_keys.h). A key is a user default; see QKLog.

#include "preferences/trace_keys.h" // TraceURLHandling, TraceAppleScript

#include <QLatin1StringView>

// Calls coming in on the lines, as the shell handles their events.
inline constexpr QLatin1StringView TraceInboundCalls{"TraceInboundCalls"};
// Numbers handed over by the desktop's "call" service.
inline constexpr QLatin1StringView TraceService{"TraceService"};
