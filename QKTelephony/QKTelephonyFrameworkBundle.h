#pragma once

#include "QKTelephony/export.h"

#include <QString>

#include <memory>

namespace velmor {
class Bundle;
}

// The telephony framework's own resources: the folder "QKTelephony" in the main bundle's
// Resources, with its <language>.lproj strings tables.
QKTELEPHONY_EXPORT std::shared_ptr<velmor::Bundle> QKTelephonyFrameworkBundle();

// The framework's localized text for `key` (default table); `value`, or the key itself
// when `value` is empty, where there is no translation.
QKTELEPHONY_EXPORT QString QKTelephonyLocalizedString(const QString& key, const QString& value = {});
