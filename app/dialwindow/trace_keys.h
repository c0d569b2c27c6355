#pragma once

// The trace keys under which the dial window logs, beside those of the telephony
// framework (QKTelephony/QKTelephonyTraceKeys.h), the connections (connections/trace_keys.h)
// and the contacts (contacts/trace_keys.h). A key is a user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView Trace5085{"Trace5085"};
inline constexpr QLatin1StringView TraceProgressView{"TraceProgressView"};

inline constexpr velmor::KeyDeclaration dialWindowTraceKeys[] = {
    {Trace5085, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the dial window's size and state as it collapses, expands and shows its completion list", "Start-up and status"},
    {TraceProgressView, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the search spinner as asynchronous searches start and end",
     "Contact search"},
};

} // namespace velmor::trace
