/*
 * Looks the key up in the main bundle's QKFoundation framework bundle, or returns the English text
 * directly when there is no main bundle.
 */
#include "foundation/foundation_bundle.h"

#include "core/bundle.h"

namespace QKFoundation {

QString foundationLocalizedString(const QString& key, const QString& englishText)
{
    const std::shared_ptr<velmor::Bundle> main = velmor::Bundle::mainBundle();
    if (!main)
        return englishText;
    return main->frameworkBundle(QStringLiteral("QKFoundation"))->localizedStringForKey(key, englishText);
}

} // namespace QKFoundation
