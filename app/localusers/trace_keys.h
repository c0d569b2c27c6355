#pragma once

// The trace keys under which Local Users logs. A key is a user default; see QKLog.

#include <QLatin1StringView>

// Colleagues found, published and asked on the local network.
inline constexpr QLatin1StringView TraceBonjour{"TraceBonjour"};
// What goes over the connections between colleagues.
inline constexpr QLatin1StringView TraceBonjourTransmission{"TraceBonjourTransmission"};
// The rows of the Local Users window: what each row is given to draw.
inline constexpr QLatin1StringView Trace5289{"Trace5289"};
