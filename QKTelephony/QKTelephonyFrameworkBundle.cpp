/*
 * Finds the framework's bundle inside the main bundle and reads translations from it; without a
 * bundle, the caller's value or else the key serves as the text.
 */
#include "QKTelephony/QKTelephonyFrameworkBundle.h"

#include "core/bundle.h"

std::shared_ptr<velmor::Bundle> QKTelephonyFrameworkBundle()
{
    const std::shared_ptr<velmor::Bundle> main = velmor::Bundle::mainBundle();
    return main ? main->frameworkBundle(QStringLiteral("QKTelephony")) : nullptr;
}

QString QKTelephonyLocalizedString(const QString& key, const QString& value)
{
    const std::shared_ptr<velmor::Bundle> bundle = QKTelephonyFrameworkBundle();
    if (!bundle)
        return value.isEmpty() ? key : value;
    return bundle->localizedStringForKey(key, value);
}
