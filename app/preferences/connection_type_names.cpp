/*
 * Orders connection type names for a popup, using a set to drop duplicates and to take out the
 * preferred names before the rest is sorted.
 */
#include "preferences/connection_type_names.h"

#include <QSet>

#include <algorithm>

QStringList connectionTypeNamesForPopup(const QStringList& available)
{
    QSet<QString> rest(available.cbegin(), available.cend());
    QStringList names;
    for (const QString& preferred : {QStringLiteral("IP Phone"), QStringLiteral("Lorvanti"), QStringLiteral("Corvane USB")})
        if (rest.remove(preferred))
            names.append(preferred);
    QStringList others(rest.cbegin(), rest.cend());
    std::sort(others.begin(), others.end(), [](const QString& a, const QString& b) {
        // Names that differ only in case are compared exactly, so "SIP" precedes "sip" whatever
        // order the set yields.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names + others;
}
