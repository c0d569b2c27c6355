#pragma once

// The QKFoundation library's own resources: the folder "QKFoundation" in the main
// bundle's Resources, with its <language>.lproj strings tables.

#include "foundation/export.h"

#include <QString>

namespace QKFoundation {

// The library's localized text for `key` (default table); `englishText` when the
// library's resources or the entry are missing.
QKFOUNDATION_EXPORT QString foundationLocalizedString(const QString& key, const QString& englishText);

} // namespace QKFoundation
