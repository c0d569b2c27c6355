#pragma once

// Reading a declared setting with its built-in value.
//
// The settings store registers every declared built-in value at start, so the user
// defaults answer with it once the store runs. These readers take the built-in value
// from the key's declaration where the defaults have none: a reader is right before the
// store starts (and in a test that starts none), and no call site repeats a default.
// Naming a key that `tables` does not declare is a programming error: asserted, and read
// without a built-in value.

#include "core/export.h"
#include "core/key_declaration.h"
#include "core/value.h"

#include <QString>

#include <cstdint>

namespace velmor {

// The setting `key` as the user defaults give it, else its declared built-in value (null
// when it has none).
VELMOR_CORE_EXPORT Value declaredSetting(KeyTables tables, QLatin1StringView key);

// The same value read as UserDefaults' boolForKey, integerForKey, doubleForKey and
// stringForKey read it (a text is empty when the setting is absent and has no built-in
// value).
VELMOR_CORE_EXPORT bool declaredBool(KeyTables tables, QLatin1StringView key);
VELMOR_CORE_EXPORT std::int64_t declaredInteger(KeyTables tables, QLatin1StringView key);
VELMOR_CORE_EXPORT double declaredDouble(KeyTables tables, QLatin1StringView key);
VELMOR_CORE_EXPORT QString declaredString(KeyTables tables, QLatin1StringView key);

} // namespace velmor
