#pragma once

// The trace key of the update check, beside those of the layers it uses
// (connections/trace_keys.h). A key is a user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

inline constexpr QLatin1StringView TraceSoftwareUpdate{"TraceSoftwareUpdate"};

inline constexpr velmor::KeyDeclaration updateTraceKeys[] = {
    {TraceSoftwareUpdate, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the update check's parameters and the version order",
     "Start-up and status"},
};

} // namespace velmor::trace
