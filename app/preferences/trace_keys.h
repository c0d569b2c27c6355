#pragma once

// The trace keys under which the preferences window logs beyond those of the layers it
// uses; the application shell logs under the first two as well. A key is a user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView TraceURLHandling{"TraceURLHandling"};
inline constexpr QLatin1StringView TraceAppleScript{"TraceAppleScript"};
inline constexpr QLatin1StringView TraceAuthorization{"TraceAuthorization"};

inline constexpr velmor::KeyDeclaration preferencesTraceKeys[] = {
    {TraceURLHandling, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "opening URLs handed to the program, and which program opens which links", "Call scripts and links"},
    {TraceAppleScript, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "call scripts, and commands from other programs over the scripting bus", "Call scripts and links"},
    {TraceAuthorization, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the lock on the connection settings and its authority",
     "Telephone lines"},
};

} // namespace velmor::trace
