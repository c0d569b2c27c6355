/*
 * Declares the names of user defaults as constants and describes each in one table with its type,
 * built-in value and purpose. Code reads and writes a setting through the constant, while the
 * table is data for code that walks the declarations, as the number range check does with such
 * tables.
 */
#pragma once

// The user defaults that the connections and the settings store read.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

// The text in quotes is the key under which a value is saved. Changing it makes values saved under
// the old text unreachable.
inline constexpr QLatin1StringView ConnectionDescription{"ConnectionDescription"};
inline constexpr QLatin1StringView DefaultConnection{"DefaultConnection"};
inline constexpr QLatin1StringView CallTrackerPoints{"CallTrackerPoints"};
inline constexpr QLatin1StringView CallTrackerLastRun{"CallTrackerLastRun"};
inline constexpr QLatin1StringView CentralConfigurationPaths{"CentralConfigurationPaths"};
inline constexpr QLatin1StringView FallbackSecrets{"FallbackSecrets"};
// Written after each simulated call and read back when the simulation window becomes the key
// window.
inline constexpr QLatin1StringView LastSimulatedCallerID{"LastSimulatedCallerID"};
inline constexpr QLatin1StringView DisplayFavoriteCategoryInDock{"DisplayFavoriteCategoryInDock"};
inline constexpr QLatin1StringView CalledContactListLimit{"CalledContactListLimit"};

// A new constant needs a row here to be part of the table. The history limit is the one row with
// bounds, and its built-in 15 lies within 0 to 1000.
inline constexpr velmor::KeyDeclaration connectionsSettingsKeys[] = {
    {ConnectionDescription, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "the stored telephone lines: one connection description (connection_description_keys.h) each"},
    {DefaultConnection, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the name of the line to use as default (a command-line argument)"},
    {CallTrackerPoints, velmor::KeyType::Dictionary, velmor::kNoBuiltInValue,
     "the call tracker's points as older versions stored them: dialled number to points"},
    {CallTrackerLastRun, velmor::KeyType::Any, velmor::kNoBuiltInValue, "when the call tracker last decayed its points"},
    {CentralConfigurationPaths, velmor::KeyType::Array, velmor::kNoBuiltInValue, "folders searched for central configuration files"},
    {FallbackSecrets, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "passwords kept in the settings file where no secret store runs: attributes and secret each"},
    {LastSimulatedCallerID, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the number last given to the CTI simulation window"},
    {DisplayFavoriteCategoryInDock, velmor::KeyType::TruthValue, "NO", "the Dock menu lists the contacts of the favourites group"},
    {CalledContactListLimit, velmor::integerWithin(0, 1000), 15, "most entries kept in the call history"},
};

} // namespace velmor::settings
