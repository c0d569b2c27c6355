#include "connections/built_in_defaults.h"

namespace velmor {

Dictionary builtInDefaults()
{
    const QString yes = QStringLiteral("YES");
    const QString no = QStringLiteral("NO");
    const QString empty;
    return Dictionary{
        {QStringLiteral("DisplayFavoriteCategoryInDock"), no},
        {QStringLiteral("FavoritesCategory"), QStringLiteral("velmor")},
        {QStringLiteral("CompletionListDisplayMaxSize"), QStringLiteral("8")},
        {QStringLiteral("ContactDescriptionIncludesOrganisation"), yes},
        {QStringLiteral("ContactSearchCacheEntryLifetime"), 600},
        {QStringLiteral("DialWindowState"), yes},
        {QStringLiteral("DisplayCallerID"), yes},
        {QStringLiteral("CallerIDDuration"), 5.0},
        {QStringLiteral("ProcessCalls"), no},
        {QStringLiteral("PhoneNumberFormatForCallScripts"), 10},
        {QStringLiteral("PutAppToFrontWithIncomingCall"), no},
        {QStringLiteral("CalledContactListLimit"), 15},
        {QStringLiteral("CalledContactListDisplayLineCount"), 15},
        {QStringLiteral("LDAPEnabled"), no},
        {QStringLiteral("LDAPServer"), empty},
        {QStringLiteral("LDAPPort"), empty},
        {QStringLiteral("LDAPSearchBase"), empty},
        {QStringLiteral("LDAPUserDN"), empty},
        {QStringLiteral("LDAPPhoneNumberSearchVersion"), QStringLiteral("WildcardsMinusThree")},
        {QStringLiteral("BonjourEnabled"), yes},
        {QStringLiteral("BroadcastEnabled"), yes},
        {QStringLiteral("kBroadcastIncomingCallerID"), no},
        {QStringLiteral("kBroadcastOutgoingCallerID"), no},
        {QStringLiteral("DebugMode"), no},
        {QStringLiteral("InstallContactsPlugin"), yes},
        {kUpdateCheckIntervalKey, QStringLiteral("604800")},
        {kUpdateSendsSystemProfileKey, yes},
        {QStringLiteral("LocalNumberLengthLimit"), QStringLiteral("5")},
        {QStringLiteral("StopMonitorsOnDisconnecting"), yes},
        {QStringLiteral("TraceCallState"), yes},
        {QStringLiteral("TraceConfiguration"), yes},
    };
}

} // namespace velmor
