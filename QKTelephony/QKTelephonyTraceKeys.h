#pragma once

// The trace keys under which the telephony framework logs, for plug-ins and the
// application to log under them too. A key is a user default; see QKLog.

#include <QLatin1StringView>

// Connections: building, closing, states, reachability, the connection list.
inline constexpr QLatin1StringView TraceTelephonyConnections{"TraceTelephonyConnections"};
// Call states and call events.
inline constexpr QLatin1StringView TraceCallState{"TraceCallState"};
// What connections write to their telephone systems.
inline constexpr QLatin1StringView TraceOutboundCalls{"TraceOutboundCalls"};
// Sleep and wake of the system.
inline constexpr QLatin1StringView TraceSleep{"TraceSleep"};
// Number conversion; its integer value is the level of detail.
inline constexpr QLatin1StringView TraceNumberConversion{"TraceNumberConversion"};
// The layout of settings panels.
inline constexpr QLatin1StringView TraceGUILayout{"TraceGUILayout"};
