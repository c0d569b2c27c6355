/*
 * Gives five user defaults a string constant each and declares them in one table with their type,
 * built-in value and description. The table's rows are built from the constants, so a key is
 * spelled in a single place and a renamed one stays in step with its declaration.
 */
#pragma once

// The user defaults of the program's update check.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView UpdateCheckInterval{"UpdateCheckInterval"};
inline constexpr QLatin1StringView UpdateSendsSystemProfile{"UpdateSendsSystemProfile"};
inline constexpr QLatin1StringView UpdateAskedAboutSystemProfile{"UpdateAskedAboutSystemProfile"};
inline constexpr QLatin1StringView UpdateHasLaunchedBefore{"UpdateHasLaunchedBefore"};
inline constexpr QLatin1StringView PreviousVersion{"PreviousVersion"};

// Built-in values are written as text, whatever the key's type: 604800 is 7 times 86,400 seconds.
// The interval may run from 0 to ten years.
inline constexpr velmor::KeyDeclaration updateSettingsKeys[] = {
    {UpdateCheckInterval, velmor::integerWithin(0, 10 * velmor::kSecondsPerYear), "604800",
     "seconds between automatic update checks (seven days)"},
    {UpdateSendsSystemProfile, velmor::KeyType::TruthValue, "YES", "an update check sends the system profile"},
    {UpdateAskedAboutSystemProfile, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the user was asked about sending the system profile; the update settings are reset once, at the first run without it"},
    {UpdateHasLaunchedBefore, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the program has been started before"},
    {PreviousVersion, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the highest version of the program that has run"},
};

} // namespace velmor::settings
