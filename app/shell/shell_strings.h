#pragma once

// The application's texts: looked up by key in the main bundle's "Localizable" strings
// (Resources/<lang>.lproj/Localizable.strings); a key without a text stands for itself.

#include "core/bundle.h"
#include "core/format.h"

#include <QString>

inline QString shellString(QStringView key)
{
    return velmor::Bundle::mainBundle()->localizedStringForKey(key.toString());
}

// The string of `key` in the main bundle's Info.plist; empty where it has none.
inline QString shellInfoString(const QString& key)
{
    return velmor::Bundle::mainBundle()->objectForInfoDictionaryKey(key).stringValue().value_or(QString());
}

// The text of `key` as a format, filled with the arguments.
template <class... A>
QString shellFormat(QStringView key, const A&... args)
{
    return velmor::format(shellString(key), args...);
}
