#pragma once

// The user defaults that the preferences window reads in code, beyond those its interface
// file binds; the application shell reads the call-script settings too.

#include "core/key_declaration.h"

#include <QLatin1StringView>

inline constexpr QLatin1StringView ActiveCallScript{"ActiveCallScript"};
inline constexpr QLatin1StringView DebugURISchemeHandlers{"DebugURISchemeHandlers"};
inline constexpr QLatin1StringView EnableSpecialConnectionSettings{"EnableSpecialConnectionSettings"};

inline constexpr velmor::KeyDeclaration preferencesSettingsKeys[] = {
    {ActiveCallScript, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the file name of the call script whose handlers run"},
    {DebugURISchemeHandlers, velmor::KeyType::Integer, velmor::kNoBuiltInValue,
     "a mask of link types whose handler rows the preferences window logs"},
    {EnableSpecialConnectionSettings, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the preferences window shows the raw key/value table of a connection"},
};
