#include "connections/PreferencesManager.h"
#include "connections/built_in_defaults.h"
#include "connections/QKPreferencesManager.h"

#include "expanding_plists.h"
#include "in_memory_secret_store.h"

#include "settings_fixture.h"

namespace velmor::test {
namespace {

class Layering : public SettingsFixture {
protected:
    static bool start()
    {
        QKPreferencesManager manager;
        return manager.init();
    }
    // A new run: settings read anew from the file.
    static void restart() { UserDefaults::resetStandardForTesting(kBundleIdentifier); }
};

TEST_F(Layering, FixedOverUserOverModifiable)
{
    defaults().setPersistentDomain(Dictionary{
        {"A", "user"},
        {"B", "user"},
        {"List", Array{"user"}},
        {"Map", Dictionary{{"x", "user"}, {"y", "user"}}},
    });
    writePlist(fixedFileIn(userPreferences()), Dictionary{
                                                   {"A", "fixed"},
                                                   {"List", Array{"fixed"}},
                                                   {"Map", Dictionary{{"y", "fixed"}}},
                                               });
    writePlist(modifiableFileIn(localPreferences()), Dictionary{
                                                         {"A", "modifiable"},
                                                         {"B", "modifiable"},
                                                         {"C", "modifiable"},
                                                         {"List", Array{"modifiable"}},
                                                         {"Map", Dictionary{{"x", "modifiable"}, {"z", "modifiable"}}},
                                                     });
    restart();
    ASSERT_TRUE(start());
    const Dictionary expected{
        {"A", "fixed"},
        {"B", "user"},
        {"C", "modifiable"},
        {"List", Array{"fixed"}},
        {"Map", Dictionary{{"x", "user"}, {"y", "fixed"}, {"z", "modifiable"}}},
    };
    EXPECT_EQ(Value(defaults().persistentDomain()), Value(expected));
    EXPECT_EQ(Value(storedSettings()), Value(expected)); // stored back at once

    // The user changes a fixed and a pre-filled setting; at the next start the fixed one
    // is imposed again and the other keeps the user's value.
    defaults().setObject("A", Value("changed"));
    defaults().setObject("C", Value("changed"));
    restart();
    ASSERT_TRUE(start());
    EXPECT_EQ(defaults().objectForKey("A"), Value("fixed"));
    EXPECT_EQ(defaults().objectForKey("C"), Value("changed"));
}

TEST_F(Layering, WithoutCentralConfigurationThePreferencesStayAsTheyWere)
{
    const Dictionary user{{"A", "user"}, {"Nested", Dictionary{{"n", 1}}}};
    defaults().setPersistentDomain(user);
    restart();
    ASSERT_TRUE(start());
    EXPECT_EQ(Value(storedSettings()), Value(user));
}

TEST_F(Layering, ConnectionsMergePerNameAndPlugin)
{
    const auto description = [](const char* plugin, Dictionary configuration) {
        return Value(Dictionary{{"pluginIdentifier", plugin}, {"configuration", configuration}});
    };
    defaults().setObject("ConnectionDescription",
                         Value(Array{description("org.example.pbx", {{"name", "Office"}, {"connectionID", "ID-1"}, {"server", "user"}})}));
    writePlist(fixedFileIn(localApplicationSupport()),
               Dictionary{{"ConnectionDescription", Array{description("org.example.pbx", {{"name", "Office"}, {"server", "fixed"}}),
                                                          description("org.example.sip", {{"name", "Lab"}})}}});
    restart();
    ASSERT_TRUE(start());
    EXPECT_EQ(defaults().objectForKey("ConnectionDescription"),
              Value(Array{description("org.example.pbx", {{"name", "Office"}, {"connectionID", "ID-1"}, {"server", "fixed"}}),
                          description("org.example.sip", {{"name", "Lab"}})}));
}

TEST_F(Layering, ACorruptSettingsFileIsKeptAsideNotLayeredAsEmpty)
{
    const QByteArray corrupt = "<?xml version=\"1.0\"?><plist><dict><key>ConnectionDescription</key><array><dict>";
    writeFile(defaults().persistentDomainPath(), corrupt);
    writePlist(fixedFileIn(userPreferences()), Dictionary{{"A", "fixed"}});
    restart();

    ASSERT_TRUE(start());
    EXPECT_EQ(defaults().objectForKey("A"), Value("fixed"));
    // The damaged file still exists beside the new one, byte for byte.
    const QFileInfo settings(defaults().persistentDomainPath());
    const QStringList aside = QDir(settings.path()).entryList({settings.fileName() + QStringLiteral(".corrupt*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
    EXPECT_EQ(readFile(settings.path() + u'/' + aside.first()), corrupt);
}

// A central file small on disk but huge written out (objects referred to from many
// places) is not used: the start stays quick and the user's settings file stays small.
TEST_F(Layering, ACentralFileThatExpandsPastTheLimitIsNotUsed)
{
    const Dictionary user{{"A", "user"}};
    for (const auto& c : expandingPlists()) {
        SCOPED_TRACE(c.what);
        defaults().setPersistentDomain(user);
        writeFile(fixedFileIn(userPreferences()), c.bytes);
        restart();
        CapturedStderr log;
        ASSERT_TRUE(start());
        const qint64 stored = QFileInfo(defaults().persistentDomainPath()).size();
        if (c.beyondLimit) {
            EXPECT_TRUE(defaults().objectForKey("Shared").isNull());
            EXPECT_EQ(Value(storedSettings()), Value(user));
            EXPECT_LT(stored, 4096);
            EXPECT_TRUE(log.text().contains(fixedFileIn(userPreferences()))) << log.text().toStdString();
        } else {
            EXPECT_TRUE(defaults().objectForKey("Shared").isArray());
            EXPECT_LE(stored, static_cast<qint64>(UserDefaults::kMaxExpandedSize));
        }
        EXPECT_EQ(defaults().objectForKey("A"), Value("user"));
    }
}

// Files each within the limit that together pass it are not stored: written, the settings
// file would be moved aside at the next start, and the user's own settings with it.
TEST_F(Layering, CentralFilesThatTogetherPassTheLimitLeaveTheUsersSettingsAsTheyWere)
{
    const Dictionary user{{"A", "user"}};
    defaults().setPersistentDomain(user);
    writeFile(fixedFileIn(userPreferences()), sharedStringPlist("Fixed", 1 << 20, 10));
    writeFile(modifiableFileIn(userPreferences()), sharedStringPlist("Modifiable", 1 << 20, 10));
    restart();
    ASSERT_TRUE(start());
    EXPECT_EQ(Value(storedSettings()), Value(user));

    restart();
    EXPECT_EQ(Value(defaults().persistentDomain()), Value(user));
    const QFileInfo settings(defaults().persistentDomainPath());
    EXPECT_TRUE(QDir(settings.path()).entryList({settings.fileName() + QStringLiteral(".corrupt*")}, QDir::Files).isEmpty());
}

TEST_F(Layering, NoBundleIdentifierGivesNoManager)
{
    const QString bundle = rootFolder() + QStringLiteral("/Anonymous");
    writeFile(bundle + QStringLiteral("/Info.plist"), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    Bundle::setMainBundle(Bundle::bundleWithPath(bundle));
    CapturedStderr log;
    EXPECT_FALSE(start());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Error: bundleIdentifier not found in ") + bundle)) << log.text().toStdString();
}

class BuiltInDefaults : public Layering {
protected:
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
