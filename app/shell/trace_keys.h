#pragma once

// The trace keys under which the application shell logs, beside those of the modules it
// drives (QKTelephony/QKTelephonyTraceKeys.h, connections/trace_keys.h,
// localusers/trace_keys.h). A key is a user default; see QKLog.

#include "preferences/trace_keys.h" // TraceURLHandling, TraceAppleScript

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView TraceInboundCalls{"TraceInboundCalls"};
inline constexpr QLatin1StringView TraceService{"TraceService"};

inline constexpr velmor::KeyDeclaration shellTraceKeys[] = {
    {TraceInboundCalls, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "calls coming in on the lines, as the shell handles their events", "Calls"},
    {TraceService, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "numbers handed over by the desktop's \"call\" service",
     "Call scripts and links"},
};

} // namespace velmor::trace
