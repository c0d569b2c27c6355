/*
 * Names the user defaults of the telephony framework and describes them in a table that gives each
 * a value type, a built-in value or none, and an explanation.
 */
#pragma once

// The user defaults that the telephony framework reads.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView StopMonitorsOnDisconnecting{"StopMonitorsOnDisconnecting"};
inline constexpr QLatin1StringView ActiveConnections{"ActiveConnections"};
inline constexpr QLatin1StringView LocalNumberLengthLimit{"LocalNumberLengthLimit"};
inline constexpr QLatin1StringView DoNotExpandInternalNumbersForLookup{"DoNotExpandInternalNumbersForLookup"};

// The rows refer to the constants above, so code reading a default and its declaration share one
// spelling; a new default needs both. Built-in values are written as text, whatever the type: with
// "5", the number 12345 is short enough to be internal and 123456 is not.
inline constexpr velmor::KeyDeclaration QKTelephonySettingsKeys[] = {
    {StopMonitorsOnDisconnecting, velmor::KeyType::TruthValue, "YES", "a disconnect stops line monitoring first (monitorStop())"},
    {ActiveConnections, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "connection names: when it is an array, the connections that are active, whatever their own isActive says"},
    {LocalNumberLengthLimit, velmor::integerWithin(0, 100), "5",
     "fallback of the connection setting of the same name: numbers up to this length are internal"},
    {DoNotExpandInternalNumbersForLookup, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "fallback of the connection setting of the same name: internal numbers are not expanded before a contact look-up"},
};

} // namespace velmor::settings
