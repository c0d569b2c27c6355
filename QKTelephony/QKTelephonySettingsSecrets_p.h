#pragma once

// Internal to the connection classes: keeping the secrets of a connection's settings out
// of the lines it logs.

#include "foundation/secret_masking.h"

#include "core/value.h"

#include <QString>

namespace qktelephony_detail {

// `text` with every non-empty value of a secret entry of `settings` (null: none) replaced
// by the mask: a request or reply line may repeat a secret of the settings (a login with
// its password).
inline QString withSettingsSecretsMasked(QString text, const velmor::Dictionary* settings)
{
    if (!settings)
        return text;
    for (auto it = settings->cbegin(); it != settings->cend(); ++it) {
        if (!QKFoundation::isSecretKey(it.key()))
            continue;
        const std::optional<QString> secret = it.value().stringValue();
        if (secret && !secret->isEmpty())
            text.replace(*secret, QString::fromUtf16(QKFoundation::kMaskedSecret));
    }
    return text;
}

} // namespace qktelephony_detail
