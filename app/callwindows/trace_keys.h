#pragma once

// The trace keys under which the caller cards and the status panel log. A key is a
// user default; see QKLog.

#include <QLatin1StringView>

// Caller cards, the caller-ID window and the arbiter that places them.
inline constexpr QLatin1StringView TraceCallerIDGhostWindow{"TraceCallerIDGhostWindow"};
// The connection-status panel.
inline constexpr QLatin1StringView TraceTelephonyConnectionsGhostWindow{"TraceTelephonyConnectionsGhostWindow"};
