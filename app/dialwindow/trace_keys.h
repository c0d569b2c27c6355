#pragma once

// The trace keys under which the dial window logs, beside those of the telephony
// framework (QKTelephony/QKTelephonyTraceKeys.h), the connections (connections/trace_keys.h)
// and the contact search (contacts/ContactSearchTrace.h). A key is a user default; see QKLog.

#include <QLatin1StringView>

// The dial window's size and state as it collapses, expands and shows its completion list.
inline constexpr QLatin1StringView Trace5085{"Trace5085"};
// The search spinner as asynchronous searches start and end.
inline constexpr QLatin1StringView TraceProgressView{"TraceProgressView"};
// Numbers whose type has no icon of its own.
inline constexpr QLatin1StringView TraceNonStandardNumberTypes{"TraceNonStandardNumberTypes"};
