#pragma once

// The names of the notifications that a connection posts on the default notification
// centre, and the keys of their user info. Each has the connection as its object; the
// call events and the error carry their details in the user info (velmor::userinfo).

#include "core/key_declaration.h"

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

// The keys of the notifications' user info: each a text unless said otherwise. A device
// that the line does not know is left out, or empty where said.
namespace velmor::userinfo {

inline constexpr QLatin1StringView errorMessage{"errorMessage"};
inline constexpr QLatin1StringView request{"request"};
inline constexpr QLatin1StringView monitoredDevice{"monitoredDevice"};
inline constexpr QLatin1StringView alertingDevice{"alertingDevice"};
inline constexpr QLatin1StringView callingDevice{"callingDevice"};
inline constexpr QLatin1StringView calledDevice{"calledDevice"};
inline constexpr QLatin1StringView divertingDevice{"divertingDevice"};
inline constexpr QLatin1StringView newDestination{"newDestination"};
inline constexpr QLatin1StringView answeringDevice{"answeringDevice"};
inline constexpr QLatin1StringView queueDevice{"queueDevice"};
inline constexpr QLatin1StringView transferringDevice{"transferringDevice"};
inline constexpr QLatin1StringView transferredDevice{"transferredDevice"};
inline constexpr QLatin1StringView devicesAfterTransfer{"devicesAfterTransfer"};

inline constexpr velmor::KeyDeclaration QKTelephonyNotificationUserInfoKeys[] = {
    {errorMessage, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the telephone system's error text (QKErrorReceivedNotification)"},
    {request, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the request the error answers, when the line knows it (QKErrorReceivedNotification)"},
    {monitoredDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the monitored line's device (cleared, diverted, initiated and transferred events)"},
    {alertingDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the device that rings (delivered event; empty when unknown)"},
    {callingDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the calling party (delivered, established, originated and queued events)"},
    {calledDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the called party (delivered, established, originated and queued events)"},
    {divertingDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the device that diverted the call (diverted event)"},
    {newDestination, velmor::KeyType::Text, velmor::kNoBuiltInValue, "where the call was diverted to (diverted event)"},
    {answeringDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the device that answered (established event)"},
    {queueDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the queue the call waits in (queued event; empty when unknown)"},
    {transferringDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the device that transferred the call (transferred event)"},
    {transferredDevice, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the device the call was transferred to (transferred event)"},
    {devicesAfterTransfer, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "the devices in the call after the transfer, when the line knows them (transferred event)"},
};

} // namespace velmor::userinfo
