#pragma once

// The user defaults that the telephony framework reads.

#include <QLatin1StringView>

// Truth value: a disconnect stops line monitoring first (monitorStop()).
inline constexpr QLatin1StringView StopMonitorsOnDisconnecting{"StopMonitorsOnDisconnecting"};
// Array of connection names: when it is one, the connections that are active, whatever
// their own isActive says.
inline constexpr QLatin1StringView ActiveConnections{"ActiveConnections"};
