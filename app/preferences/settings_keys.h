#pragma once

// The user defaults that the preferences window reads in code, beyond those its interface
// file binds; the application shell reads the call-script settings and the favourites
// group too.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView PhoneNumberFormatForCallScripts{"PhoneNumberFormatForCallScripts"};
inline constexpr QLatin1StringView FavoritesCategory{"FavoritesCategory"};
inline constexpr QLatin1StringView ActiveCallScript{"ActiveCallScript"};
inline constexpr QLatin1StringView DebugURISchemeHandlers{"DebugURISchemeHandlers"};
inline constexpr QLatin1StringView EnableSpecialConnectionSettings{"EnableSpecialConnectionSettings"};

inline constexpr velmor::KeyDeclaration preferencesSettingsKeys[] = {
    {PhoneNumberFormatForCallScripts, velmor::integerWithin(0, velmor::kInt32Maximum), 10,
     "the number format (QKTelephonyNumberFormat; 10 is International) of the numbers handed to call scripts"},
    {FavoritesCategory, velmor::KeyType::Text, "velmor", "name of the Contacts group whose members the Dock menu lists"},
    {ActiveCallScript, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the file name of the call script whose handlers run"},
    {DebugURISchemeHandlers, velmor::KeyType::Integer, velmor::kNoBuiltInValue,
     "a mask of link types whose handler rows the preferences window logs"},
    {EnableSpecialConnectionSettings, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the preferences window shows the raw key/value table of a connection"},
};

} // namespace velmor::settings
