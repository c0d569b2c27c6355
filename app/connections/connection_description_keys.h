#pragma once

// A connection description, as the settings store keeps one per line in the user default
// ConnectionDescription:
//
//   pluginIdentifier  string      the bundle identifier of the plug-in that serves the line
//   configuration     dictionary  the connection's configuration: the framework's keys
//                                 (QKTelephony/QKTelephonyConnectionKeys.h, connectionID
//                                 always present) and the plug-in's own

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace ConnectionDescriptionKey {
inline constexpr QLatin1StringView pluginIdentifier{"pluginIdentifier"};
inline constexpr QLatin1StringView configuration{"configuration"};
} // namespace ConnectionDescriptionKey

inline constexpr velmor::KeyDeclaration connectionDescriptionKeys[] = {
    {ConnectionDescriptionKey::pluginIdentifier, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the bundle identifier of the telephony plug-in that serves the line"},
    {ConnectionDescriptionKey::configuration, velmor::KeyType::Dictionary, velmor::kNoBuiltInValue, "the connection's configuration"},
};
