#include "foundation/localized_format.h"

namespace {

// The main bundle's text for a key; the key itself when there is no main bundle.
QString fromMainBundle(const QString& key, const QString& table)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, QString(), table) : key;
}

} // namespace

QString QKLocalizedStringWithFormatv(const QString& key, const QString&, velmor::FormatArgs args)
{
    return velmor::formatv(fromMainBundle(key, QString()), args);
}

QString QKLocalizedStringFromTableWithFormatv(const QString& key, const QString& table, const QString&, velmor::FormatArgs args)
{
    return velmor::formatv(fromMainBundle(key, table), args);
}

QString QKLocalizedStringFromTableInBundleWithFormatv(const QString& key, const QString& table, const velmor::Bundle& bundle,
                                                      const QString&, velmor::FormatArgs args)
{
    return velmor::formatv(bundle.localizedStringForKey(key, QString(), table), args);
}

QString QKLocalizedStringWithDefaultValueWithFormatv(const QString& key, const QString& table, const velmor::Bundle& bundle,
                                                     const QString& defaultValue, const QString&, velmor::FormatArgs args)
{
    // An empty default counts as none: the table's look-up then falls back on the key.
    return velmor::formatv(bundle.localizedStringForKey(key, defaultValue, table), args);
}
