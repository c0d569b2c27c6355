#pragma once

// The trace key of the update check, beside those of the layers it uses
// (connections/trace_keys.h). A key is a user default; see QKLog.

#include <QLatin1StringView>

// The update check's parameters and the version order.
inline constexpr QLatin1StringView TraceSoftwareUpdate{"TraceSoftwareUpdate"};
