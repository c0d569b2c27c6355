#pragma once

// The trace keys under which Local Users logs. A key is a user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView TraceBonjour{"TraceBonjour"};
inline constexpr QLatin1StringView TraceBonjourTransmission{"TraceBonjourTransmission"};
inline constexpr QLatin1StringView Trace5289{"Trace5289"};

inline constexpr velmor::KeyDeclaration localUsersTraceKeys[] = {
    {TraceBonjour, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "colleagues found, published and asked on the local network",
     "Local Users"},
    {TraceBonjourTransmission, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "what goes over the connections between colleagues",
     "Local Users"},
    {Trace5289, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the rows of the Local Users window: what each row is given to draw",
     "Local Users"},
};

} // namespace velmor::trace
