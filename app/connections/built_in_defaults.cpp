#include "connections/built_in_defaults.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"
#include "contacts/contact_settings_keys.h"

namespace velmor {

Dictionary builtInDefaults()
{
    const QString yes = QStringLiteral("YES");
    const QString no = QStringLiteral("NO");
    const QString empty;
    return Dictionary{
        {DisplayFavoriteCategoryInDock, no},
        {QStringLiteral("FavoritesCategory"), QStringLiteral("velmor")},
        {QStringLiteral("CompletionListDisplayMaxSize"), QStringLiteral("8")},
        {ContactDescriptionIncludesOrganisation, yes},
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
        {LDAPServer, empty},
        {QStringLiteral("LDAPPort"), empty},
        {QStringLiteral("LDAPSearchBase"), empty},
        {LDAPUserDN, empty},
        {QStringLiteral("LDAPPhoneNumberSearchVersion"), QStringLiteral("WildcardsMinusThree")},
        {QStringLiteral("BonjourEnabled"), yes},
        {QStringLiteral("BroadcastEnabled"), yes},
        {QStringLiteral("kBroadcastIncomingCallerID"), no},
        {QStringLiteral("kBroadcastOutgoingCallerID"), no},
        {QStringLiteral("DebugMode"), no},
        {QStringLiteral("HangUpKey"), QStringLiteral("Alt+Esc")},
        {QStringLiteral("InstallContactsPlugin"), yes},
        {kUpdateCheckIntervalKey, QStringLiteral("604800")},
        {kUpdateSendsSystemProfileKey, yes},
        {QKTelephonyDiallingPlanKey::LocalNumberLengthLimit(), QStringLiteral("5")},
        {StopMonitorsOnDisconnecting, yes},
        {TraceCallState, yes},
        {TraceConfiguration, yes},
    };
}

} // namespace velmor
