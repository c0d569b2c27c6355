#pragma once

// The user defaults of the program's update check, beside its interval and its
// profile switch (connections/settings_keys.h, which the settings store registers).

#include "core/key_declaration.h"

#include <QLatin1StringView>

inline constexpr QLatin1StringView UpdateAskedAboutSystemProfile{"UpdateAskedAboutSystemProfile"};
inline constexpr QLatin1StringView UpdateHasLaunchedBefore{"UpdateHasLaunchedBefore"};
inline constexpr QLatin1StringView PreviousVersion{"PreviousVersion"};

inline constexpr velmor::KeyDeclaration updateSettingsKeys[] = {
    {UpdateAskedAboutSystemProfile, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the user was asked about sending the system profile; the update settings are reset once, at the first run without it"},
    {UpdateHasLaunchedBefore, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the program has been started before"},
    {PreviousVersion, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the highest version of the program that has run"},
};
