#pragma once

// The trace keys under which the preferences window logs beyond those of the layers it
// uses; the application shell logs under the first two as well. A key is a user default; see QKLog.

#include <QLatin1StringView>

// Opening URLs handed to the program, and which program opens which links.
inline constexpr QLatin1StringView TraceURLHandling{"TraceURLHandling"};
// Call scripts, and commands from other programs over the scripting bus.
inline constexpr QLatin1StringView TraceAppleScript{"TraceAppleScript"};
// The lock on the connection settings and its authority.
inline constexpr QLatin1StringView TraceAuthorization{"TraceAuthorization"};
