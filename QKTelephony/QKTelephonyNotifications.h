#pragma once

// The names of the notifications that a connection posts on the default notification
// centre. Their user info's keys are in QKTelephonyNotificationKeys.h. Each has the connection as its object; the
// call events and the error carry their details in the user info (velmor::userinfo).

#include "QKTelephony/QKTelephonyNotificationKeys.h"

#include <QLatin1StringView>

// Call events, posted after the delegate has been called.
inline constexpr QLatin1StringView QKConnectionCallStateChangedNotification{"QKConnectionCallStateChangedNotification"};
inline constexpr QLatin1StringView QKConnectionDidCloseNotification{"QKConnectionDidCloseNotification"};
inline constexpr QLatin1StringView QKErrorReceivedNotification{"QKErrorReceivedNotification"};
inline constexpr QLatin1StringView QKLoginFailedNotification{"QKLoginFailedNotification"};
inline constexpr QLatin1StringView QKLoginSuccessfulNotification{"QKLoginSuccessfulNotification"};
inline constexpr QLatin1StringView QKConnectionClearedEventNotification{"QKConnectionClearedEventNotification"};
inline constexpr QLatin1StringView QKDeliveredEventNotification{"QKDeliveredEventNotification"};
inline constexpr QLatin1StringView QKDivertedEventNotification{"QKDivertedEventNotification"};
inline constexpr QLatin1StringView QKEstablishedEventNotification{"QKEstablishedEventNotification"};
inline constexpr QLatin1StringView kQKInitiatedEventNotification{"kQKInitiatedEventNotification"};
inline constexpr QLatin1StringView kQKOriginatedEventNotification{"kQKOriginatedEventNotification"};
inline constexpr QLatin1StringView QKQueuedEventNotification{"QKQueuedEventNotification"};
inline constexpr QLatin1StringView QKTransferredEventNotification{"QKTransferredEventNotification"};

// Connection life, observed by the connection manager; no user info.
inline constexpr QLatin1StringView QKTelephonyConnectionConnectedSuccessfullyNotification{
    "QKTelephonyConnectionConnectedSuccessfullyNotification"};
inline constexpr QLatin1StringView QKTelephonyConnectionConnectFailedNotification{"QKTelephonyConnectionConnectFailedNotification"};
