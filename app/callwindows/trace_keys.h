#pragma once

// The trace keys under which the caller cards and the status panel log. A key is a
// user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView TraceCallerIDGhostWindow{"TraceCallerIDGhostWindow"};
inline constexpr QLatin1StringView TraceTelephonyConnectionsGhostWindow{"TraceTelephonyConnectionsGhostWindow"};

inline constexpr velmor::KeyDeclaration callWindowsTraceKeys[] = {
    {TraceCallerIDGhostWindow, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "caller cards, the caller-ID window and the arbiter that places them", "Calls"},
    {TraceTelephonyConnectionsGhostWindow, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the connection-status panel",
     "Telephone lines"},
};

} // namespace velmor::trace
