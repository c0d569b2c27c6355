#pragma once

// The user defaults that the dial window reads.

#include "core/key_declaration.h"

#include <QLatin1StringView>

inline constexpr QLatin1StringView DialWindowFrame{"DialWindowFrame"};
inline constexpr QLatin1StringView AllowSecondCallOnActiveConnection{"AllowSecondCallOnActiveConnection"};

inline constexpr velmor::KeyDeclaration dialWindowSettingsKeys[] = {
    {DialWindowFrame, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the dial window's place and size, written by the dial window"},
    {AllowSecondCallOnActiveConnection, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the dial window dials on a line that has a call already"},
};
