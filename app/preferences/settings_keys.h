#pragma once

// The user defaults that the preferences window reads in code, beyond those its interface
// binds and the settings it binds that the layers below it do not read; the application
// shell reads the call-script settings, the favourites group and the bringing to front
// too.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView ProcessCalls{"ProcessCalls"};
inline constexpr QLatin1StringView PutAppToFrontWithIncomingCall{"PutAppToFrontWithIncomingCall"};
inline constexpr QLatin1StringView PhoneNumberFormatForCallScripts{"PhoneNumberFormatForCallScripts"};
inline constexpr QLatin1StringView FavoritesCategory{"FavoritesCategory"};
inline constexpr QLatin1StringView ActiveCallScript{"ActiveCallScript"};
inline constexpr QLatin1StringView DebugURISchemeHandlers{"DebugURISchemeHandlers"};
inline constexpr QLatin1StringView EnableSpecialConnectionSettings{"EnableSpecialConnectionSettings"};

inline constexpr velmor::KeyDeclaration preferencesSettingsKeys[] = {
    {ProcessCalls, velmor::KeyType::TruthValue, "NO", "the handlers of the user's call script are run"},
    {PutAppToFrontWithIncomingCall, velmor::KeyType::TruthValue, "NO", "an inbound call brings the application to the front"},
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
