/*
 * Rebuilds a tree of values with its secret entries overwritten, leaving the input untouched. The
 * overload for a single value picks the dictionary or array overload by type, and those send
 * children back to it, so the recursion ends at plain values. Masking happens only in
 * dictionaries, since an array element has no key to judge.
 */
#include "foundation/secret_masking.h"

namespace QKFoundation {

bool isSecretKey(const QString& key)
{
    static const char16_t* const kMarkers[] = {u"password", u"secret", u"token"};
    for (const char16_t* marker : kMarkers) {
        if (key.contains(QStringView(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

velmor::Dictionary maskedSecrets(const velmor::Dictionary& dictionary)
{
    velmor::Dictionary masked;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        // A container under a secret key is replaced whole, without a walk into it.
        if (isSecretKey(it.key()) && !it.value().isNull())
            masked.insert(it.key(), velmor::Value(QString::fromUtf16(kMaskedSecret)));
        else
            masked.insert(it.key(), maskedSecrets(it.value()));
    }
    return masked;
}

velmor::Array maskedSecrets(const velmor::Array& array)
{
    velmor::Array masked;
    masked.reserve(array.size());
    for (const velmor::Value& element : array)
        masked.append(maskedSecrets(element));
    return masked;
}

velmor::Value maskedSecrets(const velmor::Value& value)
{
    if (value.isDictionary())
        return velmor::Value(maskedSecrets(value.dictionary()));
    if (value.isArray())
        return velmor::Value(maskedSecrets(value.array()));
    return value;
}

} // namespace QKFoundation
