/*
 * Declares each of the dial window's settings twice over: as a key constant for the code that
 * reads it, and as a table row with type, built-in value and description. A new key needs both,
 * since integerSetting() looks keys up through the table.
 */
#pragma once

// The user defaults that the dial window reads, beside the call history's limit
// (connections/settings_keys.h).

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView DialWindowFrame{"DialWindowFrame"};
inline constexpr QLatin1StringView AllowSecondCallOnActiveConnection{"AllowSecondCallOnActiveConnection"};
inline constexpr QLatin1StringView CompletionListDisplayMaxSize{"CompletionListDisplayMaxSize"};
// True means collapsed, so without a stored value the window starts collapsed.
inline constexpr QLatin1StringView DialWindowState{"DialWindowState"};
// The built-in 15 lines make expandedHeight() add 2 + 18 * 15 = 272 points to the collapsed
// height.
inline constexpr QLatin1StringView CalledContactListDisplayLineCount{"CalledContactListDisplayLineCount"};

inline constexpr velmor::KeyDeclaration dialWindowSettingsKeys[] = {
    {DialWindowFrame, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the dial window's place and size, written by the dial window"},
    {AllowSecondCallOnActiveConnection, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the dial window dials on a line that has a call already"},
    // Counts of rows, clamped at 0 by their readers: any 32-bit integer.
    {CompletionListDisplayMaxSize, velmor::integerWithin(velmor::kInt32Minimum, velmor::kInt32Maximum), "8",
     "most rows of the dial window's completion list"},
    {DialWindowState, velmor::KeyType::TruthValue, "YES", "the dial window is collapsed; written back by the dial window"},
    {CalledContactListDisplayLineCount, velmor::integerWithin(velmor::kInt32Minimum, velmor::kInt32Maximum), 15,
     "history lines shown in the expanded dial window"},
};

} // namespace velmor::settings
