// Building connections from stored descriptions with the real TestLine plug-in: names,
// numbers, forced settings, new descriptions, failures, and the first connect.

#include "connection_manager_fixture.h"

#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "core/bundle.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

const QString kTestLine = u"org.velmor.test.TestLine"_s;

// Works with plug-ins loaded from the bundle, where the other tests of the manager script their
// connections. TestLine builds normally, and NoOverride serves as the plug-in that raises.
class ConnectionConstructionTest : public ConnectionManagerFixture {
protected:
    ConnectionConstructionTest()
    {
        // The plug-ins have to be in place before registerPlugins runs, or the manager would not
        // know their identifiers.
        installPlugins(Bundle::mainBundle()->builtInPlugInsPath(), {u"TestLine"_s, u"NoOverride"_s});
        manager->registerPlugins();
    }

    // A TestLine description: the plug-in's defaults with these changes (a null value
    // removes the entry).
    static Dictionary description(const QString& identifier, const Dictionary& changes)
    {
        // The identifier is new on each call, so two descriptions with the same name still count
        // as different connections.
        Dictionary configuration{{u"name"_s, u"Test line"_s}, {u"server"_s, u"pbx.example.org"_s},
                                 {u"username"_s, u"alice"_s}, {u"Zone"_s, u"1"_s},
                                 {u"isActive"_s, true},       {u"connectionID"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isNull())
                configuration.remove(it.key());
            else
                configuration.insert(it.key(), it.value());
        }
        return Dictionary{{u"pluginIdentifier"_s, identifier}, {u"configuration"_s, configuration}};
    }
    // Puts the description in the store without building it; that happens when a test calls
    // initiateConfiguredConnections.
    void storeDescription(const QString& identifier, const Dictionary& changes)
    {
        store->addConnectionDescription(description(identifier, changes));
    }
};

TEST_F(ConnectionConstructionTest, StoredDescriptionsAreBuiltWithUniqueNamesAndNumbersInBuildingOrder)
{
    // The second description names a plug-in that is not installed and the last one is inactive.
    // The first is skipped in building, the other is still built and listed.
    storeDescription(kTestLine, {{u"name"_s, u"Office"_s}});
    storeDescription(u"org.velmor.test.NotInstalled"_s, {{u"name"_s, u"Elsewhere"_s}});
    storeDescription(kTestLine, {{u"name"_s, u"Office"_s}});
    storeDescription(kTestLine, {{u"name"_s, u"Home"_s}, {u"isActive"_s, false}});

    manager->initiateConfiguredConnections();

    QStringList numbers;
    for (const auto& connection : manager->connectionList().connections())
        numbers.append(connection->connectionNumber());
    EXPECT_EQ(connectionNames(), (QStringList{u"Office"_s, u"Office 1"_s, u"Home"_s}));
    // Numbers count the connections built, not the stored descriptions: the missing plug-in uses
    // none up, so Home, fourth in the store, gets 0002.
    EXPECT_EQ(numbers, (QStringList{u"0000"_s, u"0001"_s, u"0002"_s}));

    // The unique names reach the store; a description whose plug-in is missing stays.
    QStringList stored;
    for (const Value& entry : store->connectionDescriptions())
        stored.append(entry.value(u"configuration"_s).value(u"name"_s).string());
    // The store keeps four entries in their old order, with the second Office renamed as in the
    // list.
    EXPECT_EQ(stored, (QStringList{u"Office"_s, u"Elsewhere"_s, u"Office 1"_s, u"Home"_s}));
}

TEST_F(ConnectionConstructionTest, DialPrefixesAreCompletedFromTheLocalPrefix)
{
    struct Case {
        const char* title;
        Dictionary given;
        QString longDistance;
        QString international;
    };
    // A missing prefix is filled with the local one. In the second case the international prefix
    // becomes "0" and not "00", so it is not taken from the long-distance prefix. Prefixes that
    // are present stay unchanged, and without a local prefix nothing is filled in.
    const Case cases[] = {
        {"only a local prefix", {{u"localCallPrefix"_s, u"0"_s}}, u"0"_s, u"0"_s},
        {"a long-distance prefix present", {{u"localCallPrefix"_s, u"0"_s}, {u"longDistanceCallPrefix"_s, u"00"_s}}, u"00"_s, u"0"_s},
        {"all three present",
         {{u"localCallPrefix"_s, u"0"_s}, {u"longDistanceCallPrefix"_s, u"1"_s}, {u"internationalCallPrefix"_s, u"011"_s}},
         u"1"_s,
         u"011"_s},
        {"no local prefix", {{u"longDistanceCallPrefix"_s, u"1"_s}}, u"1"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Dictionary changes = c.given;
        // Starts as NO so that the "1" expected below shows the setting being forced, whatever the
        // description says.
        changes.insert(u"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"_s, u"NO"_s);
        const Dictionary given = description(kTestLine, changes);

        // Connections of earlier cases stay listed, so later ones get numbered names; the prefixes
        // do not depend on that.
        const auto connection = manager->addConnectionForDescription(given);

        ASSERT_TRUE(connection);
        const Dictionary settings = connection->configuration()->snapshot();
        // An absent prefix and an empty one both read as an empty string here, which is what the
        // last case expects for the international prefix.
        EXPECT_EQ(settings.value(u"longDistanceCallPrefix"_s).stringValue().value_or(QString()), c.longDistance);
        EXPECT_EQ(settings.value(u"internationalCallPrefix"_s).stringValue().value_or(QString()), c.international);
        EXPECT_EQ(settings.value(u"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"_s), Value("1"));
        // The description itself is left as it was.
        EXPECT_EQ(given.value(u"configuration"_s).value(u"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"_s), Value("NO"));
    }
}

TEST_F(ConnectionConstructionTest, AConnectThatSucceedsAtOnceReportsANumberedListedConnectionWithItsManager)
{
    QStringList seen;
    // No object is given because the connection does not exist yet. The observer records the state
    // at the moment of the notification, which a check after the call could not show.
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
        QString(QKTelephonyConnectionConnectedSuccessfullyNotification), nullptr, [&](const Notification& n) {
            const auto* connection = dynamic_cast<const QKTelephonyConnection*>(n.object);
            ASSERT_TRUE(connection);
            bool listed = false;
            // The notification carries a plain pointer, so it is compared with the addresses held
            // by the list.
            for (const auto& entry : manager->connectionList().connections())
                listed = listed || entry.get() == connection;
            seen.append(QStringLiteral("#%1 listed=%2 manager=%3 delegate=%4")
                            .arg(const_cast<QKTelephonyConnection*>(connection)->connectionNumber())
                            .arg(listed ? 1 : 0)
                            .arg(connection->manager() == manager ? 1 : 0)
                            .arg(connection->delegate() == application ? 1 : 0));
        });

    const auto connection = manager->addConnectionForDescription(description(kTestLine, {{u"name"_s, u"Office"_s}}));

    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->isConnected());
    // One entry means one notification. By then the connection must have its number, its place in
    // the list, its manager and its delegate, since receivers may use them at once.
    EXPECT_EQ(seen, QStringList{u"#0000 listed=1 manager=1 delegate=1"_s});
    EXPECT_EQ(arbiter->reports, QStringList{u"succeeded Office #0000"_s});
    ASSERT_FALSE(application->statuses.isEmpty());
    EXPECT_EQ(application->statuses.last().text, u"Office: is connected."_s);
}

TEST_F(ConnectionConstructionTest, NewDescriptionsKeepTheDefaultNameAndAlwaysGetAFreshIdentifier)
{
    // Making a description neither builds nor stores anything, so the default name is not numbered
    // yet.
    const Dictionary first = manager->newConnectionDescriptionForPluginIdentifier(kTestLine);
    const Dictionary second = manager->newConnectionDescriptionForPluginIdentifier(kTestLine);

    EXPECT_EQ(first.value(u"pluginIdentifier"_s), Value(kTestLine));
    const Value settings = first.value(u"configuration"_s);
    EXPECT_EQ(settings.value(u"name"_s), Value("Test line"));
    EXPECT_EQ(settings.value(u"server"_s), Value("pbx.example.org"));
    // A UUID as text without braces has 36 characters: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(settings.value(u"connectionID"_s).string().size(), 36);
    EXPECT_NE(settings.value(u"connectionID"_s), second.value(u"configuration"_s).value(u"connectionID"_s));

    // A plug-in without a name in its defaults gives its pluginName; an unknown one only
    // an identifier.
    EXPECT_EQ(
        manager->newConnectionDescriptionForPluginIdentifier(u"org.velmor.test.NoOverride"_s).value(u"configuration"_s).value(u"name"_s),
        Value("Generic Plugin"));
    const Value unknown = manager->newConnectionDescriptionForPluginIdentifier(u"org.velmor.test.Unknown"_s).value(u"configuration"_s);
    // The keys are compared as a whole, so an unknown plug-in must not add a name or other
    // settings.
    EXPECT_EQ(unknown.dictionary().keys(), QStringList{u"connectionID"_s});
}

TEST_F(ConnectionConstructionTest, AddingAConnectionOfATypeStoresItsDescriptionAndBuildsIt)
{
    manager->addConnectionForDescription(description(kTestLine, {{u"name"_s, u"Test line"_s}}));

    const auto added = manager->addConnectionWithIdentifier(kTestLine);

    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), u"Test line 1"_s);
    EXPECT_EQ(added->connectionNumber(), u"0001"_s);
    // Only addConnectionWithIdentifier stores the description, so one entry is expected although
    // two connections exist.
    ASSERT_EQ(store->connectionDescriptions().size(), 1);
    // The same identifier in both places ties the stored description to the live connection; later
    // changes are stored under it.
    EXPECT_EQ(store->connectionDescriptions().first().value(u"configuration"_s).value(u"connectionID"_s), Value(*added->connectionID()));
}

TEST_F(ConnectionConstructionTest, ARaisingPluginYieldsNoConnectionAndTheOthersAreStillBuilt)
{
    // Stored first, so that an exception ending the whole run would also cost the Office
    // connection. The password is there to show that the logged failure does not print it.
    storeDescription(u"org.velmor.test.NoOverride"_s, {{u"name"_s, u"Broken"_s}, {u"password"_s, u"s3cret"_s}});
    storeDescription(kTestLine, {{u"name"_s, u"Office"_s}});
    CapturedStderr log;

    manager->initiateConfiguredConnections();

    EXPECT_EQ(connectionNames(), QStringList{u"Office"_s});
    const QString text = log.text();
    EXPECT_TRUE(text.contains(u"Caught exception in initiating the configured connection"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"s3cret"_s)) << "a password reached the log";
}

TEST_F(ConnectionConstructionTest, DescriptionsAndSettingsOfAnotherKindAreSaidAndReadAsAbsent)
{
    // A string, a description with a string for its configuration, one with an array for
    // its plug-in, one whose server, port, user name and password are of other kinds, and
    // a good one.
    const std::optional<Value> fixture =
        PropertyList::readFile(sourceDir() + u"/tests/fixtures/connections/wrong_kind_descriptions.plist"_s);
    ASSERT_TRUE(fixture && fixture->isArray());
    // Appends to the store's own array, so that even the entry that is not a dictionary gets in.
    for (const Value& description : fixture->array())
        store->connectionDescriptions().append(description);
    CapturedStderr log;

    manager->initiateConfiguredConnections();

    // Five entries yield two connections. Wrong kinds within a configuration do not prevent
    // building, while a wrong plug-in or configuration does.
    EXPECT_EQ(connectionNames(), (QStringList{u"Wrong kinds"_s, u"Good"_s}));
    const auto wrong = manager->connectionList().connections().value(0);
    const auto good = manager->connectionList().connections().value(1);
    ASSERT_TRUE(wrong && good);
    EXPECT_EQ(wrong->connectionID(), u"id-wrong"_s);
    // A setting of the wrong kind reads as null, as if it were not set. That includes the port
    // 5060.5, which is a number but not a whole one.
    for (const Value& value : {wrong->server(), wrong->port(), wrong->username(), wrong->password()})
        EXPECT_TRUE(value.isNull()) << value.description().toStdString();
    EXPECT_EQ(good->server(), Value(u"pbx.example.org"_s));
    EXPECT_EQ(good->port(), Value(5060));

    const QString text = log.text();
    // The message counts from 1, so description 1 is the string at index 0. The password is named
    // as wrong but its value is masked.
    for (const QString& said :
         {u"Stored connection description 1 is not a dictionary"_s,
          u"whose pluginIdentifier is not text or whose configuration is not a dictionary"_s,
          u"Connection Wrong kinds: the setting server holds"_s,
          u"Connection Wrong kinds: the setting port holds 5060.5, which is not a port number"_s,
          u"Connection Wrong kinds: the setting username holds"_s, u"Connection Wrong kinds: the setting password holds ********"_s})
        EXPECT_TRUE(text.contains(said)) << said.toStdString() << "\n" << text.toStdString();
    // Two lines, one for the string configuration and one for the array given as plug-in.
    EXPECT_EQ(log.lines().filter(u"whose pluginIdentifier is not text"_s).size(), 2);
    EXPECT_FALSE(text.contains(u"Connection Good"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"s3cret"_s)) << "a password reached the log";

    // Nothing of it is lost from the store: the settings stored after building keep all five.
    const Array stored = storedSettings().value(u"ConnectionDescription"_s).array();
    ASSERT_EQ(stored.size(), 5);
    // Entries that could not be built are written back unchanged.
    EXPECT_EQ(stored.at(0), fixture->array().at(0));
    EXPECT_EQ(stored.at(1), fixture->array().at(1));
    EXPECT_EQ(stored.at(2), fixture->array().at(2));
    // The unusable server is null when read through the connection, but its original value stays
    // in the stored settings.
    EXPECT_EQ(stored.at(3).value(u"configuration"_s).value(u"server"_s),
              fixture->array().at(3).value(u"configuration"_s).value(u"server"_s));
}

} // namespace
} // namespace velmor::test
