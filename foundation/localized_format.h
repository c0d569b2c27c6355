#pragma once

// Localized formats: a format looked up by its key in a strings table of a bundle, then
// filled with the arguments. Offered to the plug-ins.
//
// A key without an entry is itself the format; the default-value routines use the
// default value instead, unless it is empty. The comment only documents the key for the
// translators. Each routine exists with variable arguments and with an argument list
// ("...v").

#include "foundation/export.h"

#include "core/bundle.h"
#include "core/format.h"

#include <QString>

// In the main bundle's default table.
QKFOUNDATION_EXPORT QString QKLocalizedStringWithFormatv(const QString& key, const QString& comment, velmor::FormatArgs args);
template <class... A>
QString QKLocalizedStringWithFormat(const QString& key, const QString& comment, const A&... args)
{
    return velmor::withFormatArgs([&](velmor::FormatArgs list) { return QKLocalizedStringWithFormatv(key, comment, list); }, args...);
}

// In the main bundle's table `table`.
QKFOUNDATION_EXPORT QString QKLocalizedStringFromTableWithFormatv(const QString& key, const QString& table, const QString& comment,
                                                                  velmor::FormatArgs args);
template <class... A>
QString QKLocalizedStringFromTableWithFormat(const QString& key, const QString& table, const QString& comment, const A&... args)
{
    return velmor::withFormatArgs([&](velmor::FormatArgs list) { return QKLocalizedStringFromTableWithFormatv(key, table, comment, list); },
                                  args...);
}

// In `bundle`'s table `table`.
QKFOUNDATION_EXPORT QString QKLocalizedStringFromTableInBundleWithFormatv(const QString& key, const QString& table,
                                                                          const velmor::Bundle& bundle, const QString& comment,
                                                                          velmor::FormatArgs args);
template <class... A>
QString QKLocalizedStringFromTableInBundleWithFormat(const QString& key, const QString& table, const velmor::Bundle& bundle,
                                                     const QString& comment, const A&... args)
{
    return velmor::withFormatArgs(
        [&](velmor::FormatArgs list) { return QKLocalizedStringFromTableInBundleWithFormatv(key, table, bundle, comment, list); }, args...);
}

// In `bundle`'s table `table`, `defaultValue` standing in for a missing entry.
QKFOUNDATION_EXPORT QString QKLocalizedStringWithDefaultValueWithFormatv(const QString& key, const QString& table,
                                                                         const velmor::Bundle& bundle, const QString& defaultValue,
                                                                         const QString& comment, velmor::FormatArgs args);
template <class... A>
QString QKLocalizedStringWithDefaultValueWithFormat(const QString& key, const QString& table, const velmor::Bundle& bundle,
                                                    const QString& defaultValue, const QString& comment, const A&... args)
{
    return velmor::withFormatArgs(
        [&](velmor::FormatArgs list) {
            return QKLocalizedStringWithDefaultValueWithFormatv(key, table, bundle, defaultValue, comment, list);
        },
        args...);
}
