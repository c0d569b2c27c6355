/*
 * Names the user defaults as string constants and describes each in one table with its value type,
 * built-in value and effect. A new key needs both a constant and a table entry.
 */
#pragma once

// The user defaults that Local Users and its window read.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView BonjourEnabled{"BonjourEnabled"};
inline constexpr QLatin1StringView BonjourShowSelf{"BonjourShowSelf"};
inline constexpr QLatin1StringView BonjourEnableReresolve{"BonjourEnableReresolve"};
inline constexpr QLatin1StringView BonjourNumberOfStarts{"BonjourNumberOfStarts"};
inline constexpr QLatin1StringView EnableBonjourWindowScreenshotMode{"EnableBonjourWindowScreenshotMode"};
inline constexpr QLatin1StringView BonjourWindowState{"BonjourWindowState"};
// The stored key has a space that the constant's name lacks. Use the constant: under another
// spelling, a frame saved earlier would not be found.
inline constexpr QLatin1StringView BonjourWindowFrame{"BonjourWindow Frame"};

// Only BonjourEnabled has a built-in value; code that reads one of the other keys must cope with
// its being absent.
inline constexpr velmor::KeyDeclaration localUsersSettingsKeys[] = {
    {BonjourEnabled, velmor::KeyType::TruthValue, "YES", "the Local Users service runs"},
    {BonjourShowSelf, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the Local Users window lists the user's own entry too"},
    {BonjourEnableReresolve, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "colleagues' services are resolved again when they change"},
    {BonjourNumberOfStarts, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "how often the program has started Local Users"},
    {EnableBonjourWindowScreenshotMode, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the Local Users window shows made-up colleagues from a file (for screenshots)"},
    {BonjourWindowState, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the Local Users window is open; written back by the window"},
    {BonjourWindowFrame, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the Local Users window's place and size"},
};

} // namespace velmor::settings
