#pragma once

// The trace keys under which the telephony framework logs, for plug-ins and the
// application to log under them too. A key is a user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView TraceTelephonyConnections{"TraceTelephonyConnections"};
inline constexpr QLatin1StringView TraceCallState{"TraceCallState"};
inline constexpr QLatin1StringView TraceOutboundCalls{"TraceOutboundCalls"};
inline constexpr QLatin1StringView TraceSleep{"TraceSleep"};
inline constexpr QLatin1StringView TraceNumberConversion{"TraceNumberConversion"};
inline constexpr QLatin1StringView TraceGUILayout{"TraceGUILayout"};

inline constexpr velmor::KeyDeclaration QKTelephonyTraceKeys[] = {
    {TraceTelephonyConnections, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "connections: building, closing, states, reachability, the connection list", "Telephone lines"},
    {TraceCallState, velmor::KeyType::TruthValue, "YES", "call states and call events", "Base logging"},
    {TraceOutboundCalls, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "what connections write to their telephone systems",
     "Calls"},
    {TraceSleep, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "sleep and wake of the system", "Start-up and status"},
    // A level, not a switch: the Logging window's checkboxes would write YES over it.
    {TraceNumberConversion, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "number conversion; the value is the level of detail"},
    {TraceGUILayout, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the layout of settings panels", "Telephone lines"},
};

} // namespace velmor::trace
