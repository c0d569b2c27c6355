/*
 * Gives each user info entry one shared key, so that the poster of a notification and its
 * observers cannot drift apart in spelling, and describes the same keys in a table that code can
 * walk at compile time or run time. The constants are for reading and writing single entries; the
 * table adds the value type and a description, and refers to the constants instead of repeating
 * their texts.
 */
#pragma once

// The keys of the user info of the notifications that a connection posts
// (QKTelephonyNotifications.h): the call events' devices and the error's details. Each is a
// text unless said otherwise; a device that the line does not know is left out, or empty
// where said.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::userinfo {

// The text of a key is what observers look up, so changing it breaks any observer that spells it
// out itself. Being inline, the constants can be included in many source files and still have one
// definition.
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
// The one key whose value is an array and not a text, so a reader has to check the type before
// using it.
inline constexpr QLatin1StringView devicesAfterTransfer{"devicesAfterTransfer"};

// Has one row for each constant above: key, value type, built-in value (none for these) and
// description with the events that carry it. A new key needs both a constant and a row, as nothing
// here checks that the two lists match.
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
