// The connection model: what initialisation leaves behind, state objects, the active and
// default flags, the call state and the settings accessors, on connections of the test
// plug-in's connection class made as the application makes them.

#include "telephony_test_support.h"

#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyNotifications.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;

namespace {

// Initialisation is done by hand here, in the same two steps the application uses: create by class
// name, then hand over the settings. The observer and the log capture can then be in place before
// the second step.
TEST(ConnectionModel, InitialisationKeepsTheDictionaryEntersIdleAndPostsTheCallStateOnce)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = testLinePlugin();
    ASSERT_TRUE(plugin);
    // The order check at the end reads the trace, so this default has to be on before
    // initialisation runs.
    ScopedDefaults traces({{u"TraceCallState"_s, true}});
    // Registered with a null sender because the connection does not exist yet. The sender is
    // compared with the connection afterwards instead.
    RecordingObserver callStates(QKConnectionCallStateChangedNotification, nullptr);
    const MutableDictionary::Ptr settings = MutableDictionary::create(testLineSettings());

    auto connection = std::dynamic_pointer_cast<QKTelephonyConnection>(ClassRegistry::shared().create(plugin->connectionClassName()));
    ASSERT_TRUE(connection);
    // Capturing starts between creation and initialisation, so the log holds only what
    // initialisation writes.
    CapturedStderr log;
    ASSERT_TRUE(connection->initWithConfiguration(settings, plugin));

    EXPECT_EQ(connection->configuration(), settings); // the caller's dictionary itself
    EXPECT_EQ(connection->plugin(), plugin);
    EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateIdle"_s);
    EXPECT_EQ(connection->connectionState()->telephonyConnection(), connection.get());
    EXPECT_EQ(connection->callState(), 0);
    EXPECT_EQ(connection->displayConfiguration(), nullptr);
    EXPECT_FALSE(connection->isNewConnection());

    // Exactly one post is expected although the value is 0 from the start: initialisation
    // announces the call state, it does not merely store it. The size is asserted because first()
    // needs an entry.
    ASSERT_EQ(callStates.seen().size(), 1);
    EXPECT_EQ(callStates.seen().first().object, connection.get());

    // Idle is entered before the call state is set.
    const QStringList lines = log.lines();
    // value(0) gives an empty string when no line matches, where first() would need a non-empty
    // list. The position of the line in the whole log is what counts, hence the second search.
    const auto idle = lines.indexOf(lines.filter(u"(Test line), new state=QKTelephonyConnectionStateIdle"_s).value(0));
    const auto callState = lines.indexOf(lines.filter(u"(Test line), new call state=0"_s).value(0));
    // Both positions must be checked before they are compared: a missing Idle line would give -1,
    // and -1 is less than any real position, so the order check alone would pass.
    ASSERT_GE(idle, 0) << log.text().toStdString();
    ASSERT_GE(callState, 0) << log.text().toStdString();
    EXPECT_LT(idle, callState);
}

// One combination of the two flags and the default flag expected in the configuration afterwards.
// The flags are held as Value so that words, numbers and a null can be passed as well as booleans.
struct DefaultRepairCase {
    const char* label;
    Value isDefault;
    Value isActive;
    Value storedIsDefault; // what the configuration holds after initialisation
};

// GoogleTest finds this overload by the type of its argument, so it has to stay in the namespace
// of the struct. Failures then print the label instead of the raw bytes.
void PrintTo(const DefaultRepairCase& c, std::ostream* out)
{
    *out << c.label;
}

class DefaultRepair : public testing::TestWithParam<DefaultRepairCase> {};

// The repair happens during initialisation, without any accessor being called: true with an
// inactive flag comes out as false. Where nothing needs repair the stored value keeps its form, so
// the word "yes" is expected back as "yes" and not as a boolean.
TEST_P(DefaultRepair, AnInactiveConfigurationLosesItsDefaultFlagAtCreation)
{
    const DefaultRepairCase& c = GetParam();
    const auto connection =
        makeConnection(testLinePlugin(), testLineSettings({{u"isDefault"_s, c.isDefault}, {u"isActive"_s, c.isActive}}));
    ASSERT_TRUE(connection);
    // Reads the configuration directly. Asking isDefault() would not do, since that call clears
    // the flag of an inactive connection itself and would hide a missing repair at creation.
    EXPECT_EQ(connection->configuration()->value(u"isDefault"_s), c.storedIsDefault);
}

// The labels become part of the test names, so each must be unique and made of letters, digits or
// underscores. A null isActive counts as inactive, while the word "YES" and the number 1 count as
// active.
INSTANTIATE_TEST_SUITE_P(Flags, DefaultRepair,
                         testing::Values(DefaultRepairCase{"defaultButInactive", true, false, false},
                                         DefaultRepairCase{"defaultAndActiveAsString", true, u"YES"_s, true},
                                         DefaultRepairCase{"defaultWithoutActiveFlag", true, Value(), false},
                                         DefaultRepairCase{"defaultAsStringActiveAsNumber", u"yes"_s, 1, u"yes"_s},
                                         DefaultRepairCase{"notDefault", false, false, false}),
                         [](const testing::TestParamInfo<DefaultRepairCase>& param) { return std::string(param.param.label); });

// One pairing of the ActiveConnections user default with the connection's own isActive setting.
struct ActiveCase {
    const char* label;
    Value activeConnections; // null: the user default does not exist
    Value isActive;
    bool expected;
};

void PrintTo(const ActiveCase& c, std::ostream* out)
{
    *out << c.label;
}

class ActiveConnections : public testing::TestWithParam<ActiveCase> {};

// A list decides alone, by the connection's name: "Office" in the list is active even with
// isActive false, and missing from it is inactive even with isActive true. The setting counts only
// when there is no list.
TEST_P(ActiveConnections, DecideWhichConnectionsAreActiveWhenTheyExist)
{
    const ActiveCase& c = GetParam();
    // Optional, so that a case without the user default really runs without one and not with a
    // null value in its place. It is declared at this level to stay in force until isActive() has
    // been called.
    std::optional<ScopedDefaults> defaults;
    if (!c.activeConnections.isNull())
        defaults.emplace(Dictionary{{u"ActiveConnections"_s, c.activeConnections}});
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"name"_s, u"Office"_s}, {u"isActive"_s, c.isActive}}));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->isActive(), c.expected);
}

// An empty list is still a list: it names nobody, so the connection is inactive despite its own
// setting. The two dictionary cases differ only in isActive and give different answers, which
// shows that the dictionary's "Office" key is not looked at.
INSTANTIATE_TEST_SUITE_P(Defaults, ActiveConnections,
                         testing::Values(ActiveCase{"settingYes", Value(), true, true},
                                         ActiveCase{"settingStringNo", Value(), u"NO"_s, false},
                                         ActiveCase{"settingAbsent", Value(), Value(), false},
                                         ActiveCase{"listedThoughSettingNo", Array{u"Home"_s, u"Office"_s}, false, true},
                                         ActiveCase{"notListedThoughSettingYes", Array{u"Home"_s}, true, false},
                                         ActiveCase{"emptyList", Array{}, true, false},
                                         // Another kind (a dictionary or a word given on the command line) is absent.
                                         ActiveCase{"aWordReadsAsAbsent", u"Office"_s, true, true},
                                         ActiveCase{"aDictionaryReadsAsAbsent", Dictionary{{u"Office"_s, true}}, true, true},
                                         ActiveCase{"aDictionaryLeavesTheSetting", Dictionary{{u"Office"_s, true}}, false, false}),
                         [](const testing::TestParamInfo<ActiveCase>& param) { return std::string(param.param.label); });

// Two reads of the same wrong value must give one message, and both must still answer from the
// isActive setting.
TEST(ConnectionModel, ActiveConnectionsOfAnotherKindIsSaidOnce)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"name"_s, u"Office"_s}, {u"isActive"_s, true}}));
    ASSERT_TRUE(connection);
    // A wrong value is said once per run of the program: each run of this test brings a
    // value of its own.
    static int run = 0;
    // When the tests are repeated within one process, the counter makes the dictionary differ each
    // time: run 1, then run 2. With an equal value the second run would find the message already
    // said and count 0 lines.
    ScopedDefaults argument({{u"ActiveConnections"_s, Dictionary{{u"Office"_s, u"Home"_s}, {u"run"_s, ++run}}}});
    CapturedStderr log;
    EXPECT_TRUE(connection->isActive());
    EXPECT_TRUE(connection->isActive());
    EXPECT_EQ(log.lines().filter(u"The setting ActiveConnections is not a list of connection names and is ignored"_s).size(), 1)
        << log.text().toStdString();
}

// isDefault() is a reader that also writes: when the connection turns out to be inactive it stores
// false in the configuration and in the editable copy.
TEST(ConnectionModel, ReadingTheDefaultFlagOfAnInactiveConnectionClearsItInBothDictionaries)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"isDefault"_s, true}}));
    ASSERT_TRUE(connection);
    // The editable copy does not exist until this call; displayConfiguration() is null after
    // initialisation.
    connection->updateDisplayConfiguration();
    EXPECT_TRUE(connection->isDefault());

    // Deactivated behind the connection's back, by the user default.
    ScopedDefaults active({{u"ActiveConnections"_s, Array{u"Elsewhere"_s}}});
    // This read has to come before the two checks below, because it is what clears the flags. The
    // list names only "Elsewhere", so the connection counts as inactive although its own setting
    // was not touched.
    EXPECT_FALSE(connection->isDefault());
    EXPECT_EQ(connection->configuration()->value(u"isDefault"_s), Value(false));
    EXPECT_EQ(connection->displayConfiguration()->value(u"isDefault"_s), Value(false));
}

// The two directions are not alike: yes is refused for an inactive connection, no is stored
// whatever the active state.
TEST(ConnectionModel, AnInactiveConnectionRefusesToBecomeTheDefaultButAlwaysAcceptsNo)
{
    ScopedDefaults traces({{u"TraceTelephonyConnections"_s, true}});
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"isActive"_s, false}}));
    ASSERT_TRUE(connection);
    connection->updateDisplayConfiguration();

    CapturedStderr log;
    connection->setIsDefault(true);
    // The refusal writes nothing at all, not even false, so the test asks for the key and not for
    // its value.
    EXPECT_FALSE(connection->configuration()->contains(u"isDefault"_s));
    EXPECT_FALSE(connection->displayConfiguration()->contains(u"isDefault"_s));
    // The request is traced before it is turned down, so one refused call gives two lines: the
    // request and the reason.
    EXPECT_EQ(log.linesContaining(u"shall be set to be the default connection"_s).size(), 1) << log.text().toStdString();
    EXPECT_EQ(log.linesContaining(u"is inactive and cannot become the default connection"_s).size(), 1);

    connection->setIsDefault(false);
    EXPECT_EQ(connection->configuration()->value(u"isDefault"_s), Value(false));
    EXPECT_EQ(connection->displayConfiguration()->value(u"isDefault"_s), Value(false));
    EXPECT_EQ(log.linesContaining(u"shall be set not to be the default connection"_s).size(), 1);
}

// setIsActive(false) must leave no inactive connection marked as the default, in either
// dictionary.
TEST(ConnectionModel, DeactivatingTheDefaultConnectionClearsItsDefaultFlag)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"isDefault"_s, true}}));
    ASSERT_TRUE(connection);
    connection->updateDisplayConfiguration();
    connection->setIsActive(false);
    EXPECT_EQ(connection->configuration()->value(u"isActive"_s), Value(false));
    // Both dictionaries are read before isDefault() is called. That reader would clear the flag
    // itself, and the checks would then pass even if setIsActive() had left it standing.
    EXPECT_EQ(connection->configuration()->value(u"isDefault"_s), Value(false));
    EXPECT_EQ(connection->displayConfiguration()->value(u"isDefault"_s), Value(false));
    EXPECT_FALSE(connection->isDefault());
}

// The live setting goes from false to true while the editable copy keeps false until it is next
// updated from the configuration.
TEST(ConnectionModel, ActivatingLeavesTheEditableCopyAlone)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"isActive"_s, false}}));
    ASSERT_TRUE(connection);
    connection->updateDisplayConfiguration();
    connection->setIsActive(true);
    EXPECT_EQ(connection->configuration()->value(u"isActive"_s), Value(true));
    EXPECT_EQ(connection->displayConfiguration()->value(u"isActive"_s), Value(false));
}

// Covers the lookup of state objects and the change of state by name. A name that cannot be used
// never leaves the connection in its former state; it goes to Idle.
TEST(ConnectionModel, StateObjectsAreMadeOncePerClassAndBadNamesFallBackToIdle)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    auto manager = std::make_shared<CountingManager>();
    connection->setManager(manager);

    const auto ready = connection->connectionStateWithName(u"QKTelephonyConnectionStateReady"_s);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->isConnected());
    // The second lookup must return the same object, so a state can be compared by pointer and
    // whatever it holds outlasts a change to another state and back.
    EXPECT_EQ(connection->connectionStateWithName(u"QKTelephonyConnectionStateReady"_s), ready);

    CapturedStderr log;
    connection->setConnectionStateToStateWithName(u"QKTelephonyConnectionStateReady"_s);
    EXPECT_TRUE(connection->isConnected());
    connection->setConnectionStateToStateWithName(u"QKTelephonyConnectionStateReady"_s);
    // The count is 2 after two lookups and two changes, so looking up a state does not tell the
    // manager anything.
    EXPECT_EQ(manager->updates, 2); // also for the state it is in already

    // The connection is in Ready here, so finding it in Idle afterwards proves that the bad name
    // caused a change.
    connection->setConnectionStateToStateWithName(u"NoSuchState"_s);
    EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateIdle"_s);
    EXPECT_EQ(log.linesContaining(u"************** Unknown connection state 'NoSuchState'"_s).size(), 1) << log.text().toStdString();

    // The previous step ended in Idle. Moving to Connecting first makes the next fall back to Idle
    // visible.
    connection->setConnectionStateToStateWithName(u"QKTelephonyConnectionStateConnecting"_s);
    EXPECT_TRUE(connection->isConnecting());
    // A registered class that is no state class.
    connection->setConnectionStateToStateWithName(u"QKVelmorPlugin"_s);
    EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateIdle"_s);
    EXPECT_FALSE(connection->isConnecting());
    EXPECT_EQ(log.linesContaining(u"************** Connection state 'QKVelmorPlugin' is not a valid state"_s).size(), 1);
    // Five changes by name: Ready twice, the unknown name, Connecting and the class that is no
    // state. The two that fell back to Idle are reported to the manager like the others.
    EXPECT_EQ(manager->updates, 5);
}

TEST(ConnectionModel, HasCallOnlyForTheCallStatesOneTwoAndFour)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    // The values rule out simpler tests. 3 lies between two states with a call, so it is no range;
    // 3 is also 1 and 2 combined, and 5 is 4 and 1 combined, so it is no bit mask.
    const std::pair<std::int32_t, bool> cases[] = {{0, false}, {1, true},  {2, true},   {3, false},
                                                   {4, true},  {5, false}, {-1, false}, {-4, false}};
    for (const auto& [state, expected] : cases) {
        connection->setCallState(state);
        EXPECT_EQ(connection->hasCall(), expected) << "call state " << state;
    }
}

// Observers cannot take a post to mean that the value differs from the last one.
TEST(ConnectionModel, EverySetCallStatePostsAlsoWithAnUnchangedValue)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    // Created after the connection, so the post made during initialisation is not counted, and
    // bound to this one sender.
    RecordingObserver callStates(QKConnectionCallStateChangedNotification, connection.get());
    connection->setCallState(2);
    connection->setCallState(2);
    EXPECT_EQ(callStates.seen().size(), 2);
    EXPECT_EQ(connection->callState(), 2);
}

// The first half reads and writes the live settings; the second follows a change through the
// editable copy and back.
TEST(ConnectionModel, SettingsAccessorsAndCopies)
{
    const auto connection = makeConnection(
        testLinePlugin(),
        testLineSettings({{u"connectionID"_s, u"C-1"_s}, {u"usesRingTone"_s, u"YES"_s}, {u"ringTonePath"_s, u"/tmp/ring.wav"_s}}));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->connectionNumber(), u"9999"_s);
    connection->setConnectionNumber(u"0003"_s);
    EXPECT_EQ(connection->connectionNumber(), u"0003"_s);
    EXPECT_EQ(connection->connectionID(), std::optional<QString>(u"C-1"_s));
    EXPECT_EQ(connection->server(), Value(u"pbx.example.org"_s));
    EXPECT_EQ(connection->port(), Value(5060));
    EXPECT_TRUE(connection->password().isNull());
    // The setting was given as the word "YES" and is read as a boolean.
    EXPECT_TRUE(connection->usesRingTone());
    EXPECT_EQ(connection->ringTonePath(), std::optional<QString>(u"/tmp/ring.wav"_s));
    EXPECT_EQ(connection->extendedPluginType(), std::optional<QString>(u"Test Line"_s));
    EXPECT_EQ(connection->connectionErrorString(),
              u"Could not connect to telephony server or device. Please check the settings of the connection 'Test line'."_s);
    // The text holds the object's address, which differs from run to run, so only the parts before
    // and after it are compared.
    EXPECT_TRUE(connection->description().startsWith(u"<TestLineConnection: 0x"_s));
    EXPECT_TRUE(connection->description().endsWith(u", Test line>"_s));

    // The editable copy is a copy; the live settings change only when it is applied.
    connection->updateDisplayConfiguration();
    const MutableDictionary::Ptr display = connection->displayConfiguration();
    ASSERT_TRUE(display);
    EXPECT_NE(display, connection->configuration());
    display->setValue(u"server"_s, u"pbx.example.net"_s);
    EXPECT_EQ(connection->server(), Value(u"pbx.example.org"_s));
    // Made on the live settings after the copy was taken, so the copy still holds the old name.
    // This sets up the loss checked at the end.
    connection->setName(u"Renamed"_s);
    EXPECT_EQ(display->value(u"name"_s), Value(u"Test line"_s));
    // Applying the copy brings all its values back, not just the edited ones: the server becomes
    // pbx.example.net, and the live name "Renamed" is replaced by the older "Test line". Changes
    // made directly in the meantime are lost.
    connection->updateConfigurationFromDisplayConfiguration();
    EXPECT_EQ(connection->server(), Value(u"pbx.example.net"_s));
    // After applying, the two are still separate dictionaries, so later edits of the copy do not
    // reach the live settings.
    EXPECT_NE(connection->configuration(), display);
    EXPECT_EQ(connection->name(), std::optional<QString>(u"Test line"_s));
}

// Made without a plug-in and with nothing but a name, so the answers cannot come from either.
TEST(ConnectionModel, TheBaseClassHooksAnswerTheirHarmlessDefaults)
{
    const auto connection = makeConnection(nullptr, {{u"name"_s, u"Bare"_s}});
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->disconnect());
    EXPECT_FALSE(connection->shouldAutoConnect());
    EXPECT_FALSE(connection->missingMandatoryConnectionSettings());
    EXPECT_FALSE(connection->canConnect());
    // These three report success by default, whereas canConnect() and disconnect() above answer
    // no. A subclass that leaves them alone is therefore not treated as failing.
    EXPECT_TRUE(connection->monitorStart());
    EXPECT_TRUE(connection->monitorStop());
    EXPECT_TRUE(connection->makeCallTo(u"123"_s));
    EXPECT_FALSE(connection->canDivertCall(u"123"_s, u"service"_s));
    EXPECT_FALSE(connection->serviceID());
    EXPECT_EQ(connection->optionalConnectionStatusInformation(), QString());
    EXPECT_FALSE(connection->usesServer());
}

} // namespace
