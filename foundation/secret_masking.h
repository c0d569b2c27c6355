#pragma once

// Keeps secrets out of log lines. Every dictionary, configuration or request that is
// logged goes through maskedSecrets() first.

#include "foundation/export.h"

#include "core/value.h"

#include <QString>

namespace QKFoundation {

// What a masked value is replaced by.
inline constexpr char16_t kMaskedSecret[] = u"********";

// Whether an entry of that name holds a secret: the name contains "password", "secret" or
// "token" in any letter case ("password", "LDAPPassword", "clientSecret", "authToken").
QKFOUNDATION_EXPORT bool isSecretKey(const QString& key);

// A copy in which the value of every secret entry, at any depth of dictionaries and arrays,
// is kMaskedSecret, whatever its type; everything else is as it was. An entry without a
// value (null) stays null, so a log still shows that no secret was set.
QKFOUNDATION_EXPORT velmor::Value maskedSecrets(const velmor::Value& value);
QKFOUNDATION_EXPORT velmor::Dictionary maskedSecrets(const velmor::Dictionary& dictionary);
QKFOUNDATION_EXPORT velmor::Array maskedSecrets(const velmor::Array& array);

} // namespace QKFoundation
