#pragma once

// The trace keys under which the preferences window logs beyond those of the layers it
// uses. A key is a user default; see QKLog.

#include <QLatin1StringView>

// The lock on the connection settings and its authority.
inline constexpr QLatin1StringView TraceAuthorization{"TraceAuthorization"};
