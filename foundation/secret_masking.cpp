#include "foundation/secret_masking.h"

namespace QKFoundation {

bool isSecretKey(const QString& key)
{
    static const char16_t* const markers[] = {u"password", u"secret", u"token"};
    for (const char16_t* marker : markers)
        if (key.contains(QStringView(marker), Qt::CaseInsensitive))
            return true;
    return false;
}

velmor::Dictionary maskSecrets(const velmor::Dictionary& dictionary)
{
    velmor::Dictionary masked;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (isSecretKey(it.key()) && !it.value().isNull())
            masked.insert(it.key(), QString::fromUtf16(kMaskedSecret));
        else
            masked.insert(it.key(), maskSecrets(it.value()));
    }
    return masked;
}

velmor::Value maskSecrets(const velmor::Value& value)
{
    if (value.isDictionary())
        return maskSecrets(value.dictionary());
    if (value.isArray()) {
        velmor::Array masked;
        masked.reserve(value.count());
        for (const velmor::Value& element : value.array())
            masked.append(maskSecrets(element));
        return masked;
    }
    return value;
}

QString maskedDescription(const velmor::Value& value)
{
    return maskSecrets(value).description();
}

} // namespace QKFoundation
