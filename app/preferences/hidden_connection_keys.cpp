/*
 * Answers two questions about the key of a connection setting: whether it belongs to a fixed set
 * of names, and whether it looks like a secret. The set is built from a table of groups on the
 * first call and shared by reference afterwards, while the secret test searches the key for
 * certain words. The tests are independent, so a key can satisfy both, as "ipPhonePassword" does.
 */
#include "preferences/hidden_connection_keys.h"

const QSet<QString>& unmodifiableConnectionSpecialSettingsKeys()
{
    static const QSet<QString> keys = [] {
        // Each row has 23 slots, and unused ones are null pointers. The first row fills 22, so it
        // can take one more name before the width must grow.
        const char* const groups[][23] = {
            // The generic connection settings.
            {"alwaysDialAreaCode",
             "areaCode",
             "companyCode",
             "connectionID",
             "countryCode",
             "deviceCode",
             "internationalCallPrefix",
             "isActive",
             "isDefault",
             "localCallPrefix",
             "longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix",
             "longDistanceCallPrefix",
             "name",
             "password",
             "port",
             "ringTonePath",
             "server",
             "standardNumberRequestFormat",
             "standardNumberSignallingFormat",
             "useInternationalDialingForAllExternalCalls",
             "username",
             "usesRingTone"},
            {"desksetAPassword", "desksetAPhoneAddress", "desksetAUserName"},
            {"context", "deviceName", "protocolName", "useOtherProtocol"},
            // Status values that connections keep in their settings.
            {"connectionSpinnerAnimate", "connectionSpinnerVisible", "connectionStatusText", "deviceName", "deviceStatus",
             "phoneDescription", "phoneDescriptionHidden", "progressHidden", "progressPercent", "signalStrengthText"},
            {"deviceSerialNumber", "deviceSpecificMode"},
            {"ipPhoneAddress", "ipPhoneVarnTrunkCountLength", "ipPhoneVarnTrunkIdentifierLength", "ipPhoneOutgoingIdentity",
             "ipPhonePassword", "ipPhoneUseHTTPS", "ipPhoneUserName"},
            {"deskphoneOutgoingIdentity", "deskphonePassword", "deskphonePhoneAddress", "deskphoneUserName"},
            {"autoOriginate", "useInternationalFormatForExtensionNumber"},
            {"EnableDialingOfStarAndHash", "serialDeviceName", "slowDialingActivated", "useOtherDevice"},
        };
        QSet<QString> set;
        // The null slots have to be skipped, since fromLatin1 would turn them into an empty string
        // and put the empty key into the set. A name listed twice, such as "deviceName", is kept
        // once.
        for (const auto& group : groups)
            for (const char* key : group)
                if (key)
                    set.insert(QString::fromLatin1(key));
        return set;
    }();
    return keys;
}

bool isSecretLikeSettingKey(const QString& key)
{
    // The words match anywhere in the key, so "tokenCount" would count as well.
    for (const char* word : {"password", "secret", "token"})
        if (key.contains(QLatin1StringView(word), Qt::CaseInsensitive))
            return true;
    return false;
}
