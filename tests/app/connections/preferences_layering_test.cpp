/*
 * Layers centrally supplied settings files over and under the user's own settings, and checks the
 * result both in memory and in the stored file. A typical case sets the user's values through
 * defaults(), writes a fixed or modifiable plist, calls restart() so the settings are read anew,
 * and then start(), which does the layering. Fixed values beat the user's, which beat modifiable
 * ones. Later cases cover damaged, oversized and missing input, where the user's data must survive
 * or the start must be refused.
 */
#include "connections/PreferencesManager.h"
#include "connections/QKPreferencesManager.h"

#include "expanding_plists.h"
#include "in_memory_secret_store.h"

#include "settings_fixture.h"

namespace velmor::test {
namespace {

class Layering : public SettingsFixture {
protected:
    // The manager lives only for this call. What the cases look at afterwards is what init() left
    // in the defaults and in the settings file.
    static bool start()
    {
        QKPreferencesManager manager;
        return manager.init();
    }
    // A new run: settings read anew from the file.
    static void restart() { UserDefaults::resetStandardForTesting(kBundleIdentifier); }
};

// Dictionaries merge key by key, while other values, arrays included, are taken whole from the
// strongest layer. In "Map", x stays "user" over "modifiable", y becomes "fixed", and z comes from
// the modifiable file alone; "List" ends as the fixed array, not as a joined one.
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
    // The first start stored "C" among the user's settings, so from then on the modifiable file no
    // longer decides it.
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
    // Builds one entry in the stored form: the plug-in's identifier beside the connection's own
    // configuration.
    const auto description = [](const char* plugin, Dictionary configuration) {
        return Value(Dictionary{{"pluginIdentifier", plugin}, {"configuration", configuration}});
    };
    defaults().setObject("ConnectionDescription",
                         Value(Array{description("org.example.pbx", {{"name", "Office"}, {"connectionID", "ID-1"}, {"server", "user"}})}));
    // The "Office" entry matches the user's by name and plug-in, so it merges into it: server
    // turns from "user" to "fixed" and connectionID stays "ID-1". "Lab" has no counterpart and is
    // added after it.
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
    // Cut off inside the array, so it cannot be parsed as a property list.
    const QByteArray corrupt = "<?xml version=\"1.0\"?><plist><dict><key>ConnectionDescription</key><array><dict>";
    writeFile(defaults().persistentDomainPath(), corrupt);
    writePlist(fixedFileIn(userPreferences()), Dictionary{{"A", "fixed"}});
    restart();

    ASSERT_TRUE(start());
    EXPECT_EQ(defaults().objectForKey("A"), Value("fixed"));
    // The damaged file still exists beside the new one, byte for byte.
    const QFileInfo settings(defaults().persistentDomainPath());
    // The pattern leaves the end of the name open; exactly one file may match, so the damaged file
    // is set aside only once.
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
        // Set again in each round, since an earlier round may have stored "Shared" in the
        // settings.
        defaults().setPersistentDomain(user);
        writeFile(fixedFileIn(userPreferences()), c.bytes);
        restart();
        CapturedStderr log;
        ASSERT_TRUE(start());
        const qint64 stored = QFileInfo(defaults().persistentDomainPath()).size();
        // Both outcomes are tested: past the limit the file is ignored and named in the log,
        // within it "Shared" is layered in as usual.
        if (c.beyondLimit) {
            EXPECT_TRUE(defaults().objectForKey("Shared").isNull());
            EXPECT_EQ(Value(storedSettings()), Value(user));
            // The user's single short key needs far less than 4096 bytes, so a larger file would
            // mean expanded data had been written.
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
    // One file goes into each layer, so the limit is passed only once the two are combined.
    writeFile(modifiableFileIn(userPreferences()), sharedStringPlist("Modifiable", 1 << 20, 10));
    restart();
    ASSERT_TRUE(start());
    EXPECT_EQ(Value(storedSettings()), Value(user));

    // Read back without another start(), so this shows that the stored file itself loads and is
    // not moved aside.
    restart();
    EXPECT_EQ(Value(defaults().persistentDomain()), Value(user));
    const QFileInfo settings(defaults().persistentDomainPath());
    EXPECT_TRUE(QDir(settings.path()).entryList({settings.fileName() + QStringLiteral(".corrupt*")}, QDir::Files).isEmpty());
}

TEST_F(Layering, NoBundleIdentifierGivesNoManager)
{
    const QString bundle = rootFolder() + QStringLiteral("/Anonymous");
    // An empty dictionary: the bundle has an Info.plist, but no identifier in it.
    writeFile(bundle + QStringLiteral("/Info.plist"), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    Bundle::setMainBundle(Bundle::bundleWithPath(bundle));
    CapturedStderr log;
    // Without an identifier init() reports failure, and the log names the bundle's path.
    EXPECT_FALSE(start());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Error: bundleIdentifier not found in ") + bundle)) << log.text().toStdString();
}

} // namespace
} // namespace velmor::test
