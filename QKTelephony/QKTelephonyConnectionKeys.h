/*
 * Defines the configuration keys twice over: as string constants for code that looks a value up,
 * and as a table that declares the value type and meaning of each. The table is built from the
 * constants, so a key's spelling exists in one place. Everything is inline constexpr, which lets
 * many source files include the header and share one definition.
 */
#pragma once

// The keys of a connection's configuration that the framework reads, beside those of
// the dialling plan (QKTelephonyDiallingPlan.h). A plug-in adds keys of its own.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace QKTelephonyConnectionKey {
// The quoted text is what a configuration is searched by, so changing it makes entries saved under
// the old text unreachable; renaming the constant alone does not.
inline constexpr QLatin1StringView connectionID{"connectionID"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView isActive{"isActive"};
inline constexpr QLatin1StringView isDefault{"isDefault"};
inline constexpr QLatin1StringView server{"server"};
inline constexpr QLatin1StringView port{"port"};
inline constexpr QLatin1StringView username{"username"};
inline constexpr QLatin1StringView password{"password"};
inline constexpr QLatin1StringView usesRingTone{"usesRingTone"};
inline constexpr QLatin1StringView ringTonePath{"ringTonePath"};
} // namespace QKTelephonyConnectionKey

// Has one row for each constant above, and a new constant needs its row added by hand. No row
// offers a built-in value, so code that reads a key must cope with its absence. The port may
// arrive as text or as a number: "5060" and 5060 are both accepted forms.
inline constexpr velmor::KeyDeclaration QKTelephonyConnectionKeys[] = {
    {QKTelephonyConnectionKey::connectionID, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "the connection's identity for the run and in storage, a UUID string"},
    {QKTelephonyConnectionKey::name, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the name the user gave the line"},
    {QKTelephonyConnectionKey::isActive, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the connection is built and connects"},
    {QKTelephonyConnectionKey::isDefault, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the line that dials when the user names none"},
    {QKTelephonyConnectionKey::server, velmor::KeyType::Text, velmor::kNoBuiltInValue, "host name or address of the telephone system"},
    {QKTelephonyConnectionKey::port, velmor::KeyType::Integer, velmor::kNoBuiltInValue,
     "port of the telephone system: a decimal string or a whole number"},
    {QKTelephonyConnectionKey::username, velmor::KeyType::Text, velmor::kNoBuiltInValue, "account at the telephone system"},
    {QKTelephonyConnectionKey::password, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "password at the telephone system; kept in the secret store, not in the settings file"},
    {QKTelephonyConnectionKey::usesRingTone, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "inbound calls on the line ring"},
    {QKTelephonyConnectionKey::ringTonePath, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the ring tone file of the line"},
};
