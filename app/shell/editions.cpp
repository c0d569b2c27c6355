/*
 * Maps the main bundle's identifier to an edition name, read anew on each call, which the
 * yes-or-no checks compare with their own literal.
 */
#include "shell/editions.h"

#include "core/bundle.h"

QString applicationTypeForIdentifier(const std::optional<QString>& identifier)
{
    if (!identifier)
        return QStringLiteral("unknown");
    if (*identifier == kVelmorBundleIdentifier)
        return QStringLiteral("velmor");
    if (*identifier == kTovasiBundleIdentifier)
        return QStringLiteral("kestavio");
    // Only the first comparison ignores letter case: "org.velmor.varn" gives "Varn",
    // "org.velmor.yuvo" gives "unknown".
    if (identifier->compare(kVarnBundleIdentifier, Qt::CaseInsensitive) == 0 || *identifier == kVarnSecondBundleIdentifier)
        return QStringLiteral("Varn");
    return QStringLiteral("unknown");
}

QString applicationType()
{
    return applicationTypeForIdentifier(velmor::Bundle::mainBundle()->bundleIdentifier());
}

bool isVelmorApp()
{
    return applicationType() == u"velmor";
}

bool isTovasiApp()
{
    // Must match the literal returned above, not the identifier's wording.
    return applicationType() == u"kestavio";
}

bool isYuvoApp()
{
    return applicationType() == u"Varn";
}
