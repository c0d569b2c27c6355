#pragma once

// The user defaults that the caller cards read, beside the contacts' description setting
// (contacts/contact_settings_keys.h).

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

inline constexpr QLatin1StringView DisplayCallerID{"DisplayCallerID"};
inline constexpr QLatin1StringView CallerIDDuration{"CallerIDDuration"};

inline constexpr velmor::KeyDeclaration callWindowsSettingsKeys[] = {
    {DisplayCallerID, velmor::KeyType::TruthValue, "YES", "the caller card is shown for inbound calls"},
    {CallerIDDuration, velmor::realWithin(0, velmor::kSecondsPerDay), 5.0, "seconds that a caller card stays visible"},
};

} // namespace velmor::settings
