// The built-in values of every setting as the program registers them: the settings store's
// own tables and those the program hands it at start.

#include "shell/settings_key_tables.h"

#include "connections/PreferencesManager.h"
#include "connections/built_in_defaults.h"

#include "captured_stderr.h"
#include "in_memory_secret_store.h"
#include "settings_fixture.h"

namespace velmor::test {
namespace {

class BuiltInDefaults : public SettingsFixture {
protected:
    // The program hands its upper layers' tables to the store at start.
    BuiltInDefaults() { handKeyTablesToSettingsStore(); }
    // A new run: settings read anew from the file.
    static void restart() { UserDefaults::resetStandardForTesting(kBundleIdentifier); }
    static bool startStore()
    {
        PreferencesManager store;
        store.setSecretStore(std::make_shared<InMemorySecretStore>());
        return store.init();
    }
};

TEST_F(BuiltInDefaults, ReadAsTheirTypes)
{
    ASSERT_TRUE(startStore());
    // Compared as stored: a missing key would read as false too.
    for (const char* key :
         {"BroadcastEnabled", "BonjourEnabled", "InstallContactsPlugin", "StopMonitorsOnDisconnecting", "DisplayCallerID",
          "DialWindowState", "ContactDescriptionIncludesOrganisation", "UpdateSendsSystemProfile", "TraceCallState", "TraceConfiguration"})
        EXPECT_EQ(defaults().objectForKey(QString::fromUtf8(key)), Value("YES")) << key;
    for (const char* key : {"LDAPEnabled", "ProcessCalls", "DebugMode", "kBroadcastIncomingCallerID", "kBroadcastOutgoingCallerID",
                            "PutAppToFrontWithIncomingCall", "DisplayFavoriteCategoryInDock"})
        EXPECT_EQ(defaults().objectForKey(QString::fromUtf8(key)), Value("NO")) << key;
    const std::pair<const char*, std::int64_t> integers[] = {
        {"CompletionListDisplayMaxSize", 8},       {"LocalNumberLengthLimit", 5},
        {"ContactSearchCacheEntryLifetime", 600},  {"CalledContactListLimit", 15},
        {"CalledContactListDisplayLineCount", 15}, {"PhoneNumberFormatForCallScripts", 10},
        {"UpdateCheckInterval", 604800},
    };
    for (const auto& [key, value] : integers)
        EXPECT_EQ(defaults().integerForKey(QString::fromUtf8(key)), value) << key;
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("CallerIDDuration"), 5.0);
    EXPECT_EQ(defaults().stringForKey("FavoritesCategory"), QStringLiteral("velmor"));
    EXPECT_EQ(defaults().stringForKey("LDAPPhoneNumberSearchVersion"), QStringLiteral("WildcardsMinusThree"));
    EXPECT_EQ(defaults().stringForKey("LDAPServer"), QStringLiteral(""));

    // Registered, never stored.
    EXPECT_FALSE(storedSettings().contains("BroadcastEnabled"));
    EXPECT_FALSE(storedSettings().contains("CallerIDDuration"));
}

// The table the key declarations give is the one the program has always registered: every
// key with its value and type, nothing more (a key declared with a built-in value in a
// layer whose table is not gathered would be missing here).
TEST(BuiltInDefaultsTable, HoldsExactlyTheBuiltInValues)
{
    handKeyTablesToSettingsStore();
    const Dictionary expected{
        {"DisplayFavoriteCategoryInDock", "NO"},
        {"FavoritesCategory", "velmor"},
        {"CompletionListDisplayMaxSize", "8"},
        {"ContactDescriptionIncludesOrganisation", "YES"},
        {"ContactSearchCacheEntryLifetime", 600},
        {"DialWindowState", "YES"},
        {"DisplayCallerID", "YES"},
        {"CallerIDDuration", 5.0},
        {"ProcessCalls", "NO"},
        {"PhoneNumberFormatForCallScripts", 10},
        {"PutAppToFrontWithIncomingCall", "NO"},
        {"CalledContactListLimit", 15},
        {"CalledContactListDisplayLineCount", 15},
        {"LDAPEnabled", "NO"},
        {"LDAPServer", ""},
        {"LDAPPort", ""},
        {"LDAPSearchBase", ""},
        {"LDAPUserDN", ""},
        {"LDAPPhoneNumberSearchVersion", "WildcardsMinusThree"},
        {"BonjourEnabled", "YES"},
        {"BroadcastEnabled", "YES"},
        {"kBroadcastIncomingCallerID", "NO"},
        {"kBroadcastOutgoingCallerID", "NO"},
        {"DebugMode", "NO"},
        {"HangUpKey", "Alt+Esc"},
        {"InstallContactsPlugin", "YES"},
        {"UpdateCheckInterval", "604800"},
        {"UpdateSendsSystemProfile", "YES"},
        {"LocalNumberLengthLimit", "5"},
        {"StopMonitorsOnDisconnecting", "YES"},
        {"TraceCallState", "YES"},
        {"TraceConfiguration", "YES"},
    };
    const Dictionary table = builtInDefaults();
    EXPECT_EQ(table.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // With its type: a number registered as a text stays a text.
        EXPECT_EQ(table.value(it.key()).type(), it.value().type()) << it.key().toStdString();
        EXPECT_EQ(table.value(it.key()), it.value()) << it.key().toStdString();
    }
}

// Number settings that are no finite number within their range, from the user's file or
// an administrator's, count as absent: the built-in value answers. The fixed file is a
// binary one with -inf, NaN and a date no property list can write back; its other values
// still apply.
TEST_F(BuiltInDefaults, NumberSettingsThatAreNoFiniteNumberInRangeCountAsAbsent)
{
    defaults().setPersistentDomain(Dictionary{{"CalledContactListLimit", 30},
                                              {"CallerIDDuration", 2.5},
                                              {"CompletionListDisplayMaxSize", "1e999"},
                                              {"ContactSearchCacheEntryLifetime", Value(Date{0})},
                                              {"CalledContactListDisplayLineCount", 1e12},
                                              {"LocalNumberLengthLimit", "7"},
                                              {"LogFilesMaxDaysToKeep", -1},
                                              {"DelayABResults", 1e18},
                                              {"DelayLDAPResults", "1000000000000000000"}});
    const QByteArray fixed = readFile(sourceDir() + QStringLiteral("/tests/fixtures/settings/fixed_nan_inf.plist"));
    ASSERT_FALSE(fixed.isEmpty());
    writeFile(fixedFileIn(userPreferences()), fixed);
    restart();
    CapturedStderr log;
    ASSERT_TRUE(startStore());

    EXPECT_EQ(defaults().integerForKey("CalledContactListLimit"), 15);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("CallerIDDuration"), 5.0);
    EXPECT_EQ(defaults().integerForKey("CompletionListDisplayMaxSize"), 8);
    EXPECT_EQ(defaults().integerForKey("ContactSearchCacheEntryLifetime"), 600);
    EXPECT_EQ(defaults().integerForKey("CalledContactListDisplayLineCount"), 15);
    EXPECT_EQ(defaults().integerForKey("LocalNumberLengthLimit"), 7); // a usable value stays
    for (const char* unset : {"LogFilesMaxDaysToKeep", "DelayABResults", "DelayLDAPResults"})
        EXPECT_TRUE(defaults().objectForKey(QString::fromLatin1(unset)).isNull()) << unset;
    EXPECT_EQ(defaults().objectForKey("DisplayCallerID"), Value("NO"));
    EXPECT_TRUE(defaults().objectForKey("CallTrackerLastRun").isNull());
    for (const char* key : {"CalledContactListLimit", "CallerIDDuration", "CompletionListDisplayMaxSize", "ContactSearchCacheEntryLifetime",
                            "CalledContactListDisplayLineCount", "LogFilesMaxDaysToKeep", "DelayABResults", "DelayLDAPResults"}) {
        EXPECT_EQ(log.lines().filter(QStringLiteral("The setting %1 holds").arg(QString::fromLatin1(key))).size(), 1)
            << key << "\n"
            << log.text().toStdString();
        EXPECT_FALSE(storedSettings().contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"CallTrackerLastRun\": the date -1e+300"))) << log.text().toStdString();
    // Every later change is saved.
    defaults().setObject("DialWindowState", Value("NO"));
    EXPECT_TRUE(defaults().synchronize());
    EXPECT_EQ(storedSettings().value("DialWindowState"), Value("NO"));
}

TEST_F(BuiltInDefaults, EveryOtherLayerWins)
{
    defaults().setPersistentDomain(Dictionary{{"ProcessCalls", "YES"}, {"CallerIDDuration", 2.5}});
    writePlist(modifiableFileIn(userPreferences()), Dictionary{{"DebugMode", "YES"}});
    writePlist(fixedFileIn(userPreferences()), Dictionary{{"BonjourEnabled", "NO"}});
    restart();
    ASSERT_TRUE(startStore());
    EXPECT_TRUE(defaults().boolForKey("ProcessCalls"));
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("CallerIDDuration"), 2.5);
    EXPECT_TRUE(defaults().boolForKey("DebugMode"));
    EXPECT_EQ(defaults().objectForKey("BonjourEnabled"), Value("NO"));

    // Taking the user's value away lets the built-in value answer again.
    defaults().removeObject("ProcessCalls");
    EXPECT_EQ(defaults().objectForKey("ProcessCalls"), Value("NO"));
}

} // namespace
} // namespace velmor::test
