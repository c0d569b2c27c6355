// Applying the settings edited in the preferences window, storing them, and removing a
// connection.

#include "connection_manager_fixture.h"
#include "fake_reachability.h"

#include "QKTelephony/QKTelephonyIPConnection.h"
#include "QKTelephony/QKTelephonyNotifications.h"

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Each test edits the display copies of listed connections or removes a connection through the
// manager, then compares the live connection with what the store holds. The edits take effect in
// adaptToChangedConfigurations, so a check made before that call would still see the old settings.
class ChangedConfigurationsTest : public ConnectionManagerFixture {
protected:
    // What the preferences window does before the user edits: a fresh editable copy.
    void showPreferences()
    {
        // Walks the manager's list, so a connection must have been added before this call to get
        // its copy.
        for (const auto& connection : manager->connectionList().connections())
            connection->updateDisplayConfiguration();
    }
    // Writes to the display copy alone. The live configuration() keeps its old value until the
    // manager adapts, which the exception test below relies on.
    static void edit(const std::shared_ptr<QKTelephonyConnection>& connection, const QString& key, const Value& value)
    {
        connection->displayConfiguration()->setValue(key, value);
    }

    int announcements = 0;
    // Registered while the fixture is constructed, after the base class has provided the manager.
    // It therefore also counts announcements made while a test adds its connections, and a test
    // that expects 0 covers those too.
    ObserverToken observer = NotificationCenter::defaultCenter().addObserver(kQKDefaultConnectionChangedNotification, manager.get(),
                                                                             [this](const Notification&) { ++announcements; });
};

TEST_F(ChangedConfigurationsTest, EditedNamesTakenByAnEarlierConnectionAreNumbered)
{
    const auto office = addScripted(u"Office"_s);
    const auto home = addScripted(u"Home"_s);
    showPreferences();
    edit(office, u"name"_s, u"Desk"_s);
    edit(home, u"name"_s, u"Desk"_s);

    // Both edited names are "Desk". The connection earlier in the list keeps it and the later one
    // becomes "Desk 1".
    manager->adaptToChangedConfigurations();

    EXPECT_EQ(connectionNames(), (QStringList{u"Desk"_s, u"Desk 1"_s}));
    EXPECT_EQ(storedConfiguration(*office->connectionID()).value(u"name"_s), Value("Desk"));
    // The numbered name has to reach the store as well. Otherwise the stored description would
    // hold the duplicate "Desk" and differ from the live connection.
    EXPECT_EQ(storedConfiguration(*home->connectionID()).value(u"name"_s), Value("Desk 1"));
    // The old names are free again.
    addScripted(u"Home"_s);
    // Added in the reverse of the original order. Had the list kept either old name in its name
    // set, these would have come out as "Home 1" or "Office 1".
    addScripted(u"Office"_s);
    EXPECT_EQ(connectionNames(), (QStringList{u"Desk"_s, u"Desk 1"_s, u"Home"_s, u"Office"_s}));
    EXPECT_EQ(manager->connectionList().indexOfConnectionWithName(u"Desk"_s), 0);
}

TEST_F(ChangedConfigurationsTest, ANameEditedAwayIsGivenThePluginsNameAgain)
{
    const auto office = addScripted(u"Office"_s);
    showPreferences();
    office->displayConfiguration()->removeValue(u"name"_s);

    // name() is optional, so comparing it with QString() asks for a name that is present and
    // empty; an absent name would fail.
    manager->adaptToChangedConfigurations();

    // A connection without a plug-in has the empty name.
    EXPECT_EQ(office->name(), QString());
}

TEST_F(ChangedConfigurationsTest, ConnectionsAreDisconnectedAndBuiltAsTheirEditedStateAsks)
{
    // The first four values set up the connection: whether it has a link, its isActive setting
    // before and after the edit, and its answer when asked about a reconnect. The last three are
    // the results expected from one run of the manager.
    struct Case {
        const char* title;
        bool connected;
        bool wasActive;
        bool shallBeActive;
        bool needsReconnect;
        int disconnects;
        int builds;
        bool connectedAfter;
    };
    // A connected line is disconnected when it is deactivated or needs a reconnect. After that, a
    // line that shall be active and has no link is built. In the third case both steps apply,
    // giving 1 disconnect and 1 build. The second and fifth cases differ in wasActive but both
    // build, so the missing link decides and not the change of the setting.
    const Case cases[] = {
        {"connected and deactivated: disconnected, not built", true, true, false, false, 1, 0, false},
        {"not connected and activated: built", false, false, true, false, 0, 1, true},
        {"connected and the change needs a reconnect: disconnected and built", true, true, true, true, 1, 1, true},
        {"connected and unchanged: left alone", true, true, true, false, 0, 0, true},
        {"active, not connected, unchanged: built", false, true, true, false, 0, 1, true},
        {"a reconnect answer without a link counts for nothing", false, false, false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto connection = addScripted(QString::fromLatin1(c.title), {}, c.wasActive);
        // Entering the ready state gives the connection a link without going through
        // buildConnection.
        if (c.connected)
            connection->enterState("QKTelephonyConnectionStateReady");
        connection->needsReconnect = c.needsReconnect;
        connection->updateDisplayConfiguration();
        edit(connection, u"isActive"_s, c.shallBeActive ? u"YES"_s : u"NO"_s);
        // Clears builds counted during the set-up, so that the expectation covers the manager's
        // run alone.
        connection->builds = 0;

        manager->adaptToChangedConfigurations();

        EXPECT_EQ(connection->disconnects, c.disconnects);
        EXPECT_EQ(connection->builds, c.builds);
        EXPECT_EQ(connection->isConnected(), c.connectedAfter);
        EXPECT_EQ(storedConfiguration(*connection->connectionID()).value(u"isActive"_s), Value(c.shallBeActive ? "YES" : "NO"));

        // Taken out before the next case, or the next run would adapt this connection again as
        // well.
        manager->connectionList().removeConnection(connection);
        connection->setManager(nullptr);
    }
}

TEST_F(ChangedConfigurationsTest, EditedSettingsBecomeLiveAndAreStored)
{
    const auto office = addScripted(u"Office"_s, {{u"server"_s, u"old.example.org"_s}});
    showPreferences();
    edit(office, u"server"_s, u"new.example.org"_s);

    manager->adaptToChangedConfigurations();

    // One run must update both places: the configuration the connection works with and the
    // description in the store.
    EXPECT_EQ(office->configuration()->value(u"server"_s), Value("new.example.org"));
    EXPECT_EQ(storedConfiguration(*office->connectionID()).value(u"server"_s), Value("new.example.org"));
}

TEST_F(ChangedConfigurationsTest, TheNewDefaultConnectionIsAnnouncedOnlyWhenItChanged)
{
    const auto office = addScripted(u"Office"_s, {{u"isDefault"_s, true}});
    const auto home = addScripted(u"Home"_s);
    showPreferences();

    // A run without edits leaves office the default, so it must announce nothing.
    manager->adaptToChangedConfigurations();
    EXPECT_EQ(announcements, 0);

    showPreferences();
    // Deactivating the default connection makes the manager choose another, here home. The value
    // is a bool, where the table test above writes YES or NO as text.
    edit(office, u"isActive"_s, false);
    manager->adaptToChangedConfigurations();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(manager->defaultConnection(), home);
}

TEST_F(ChangedConfigurationsTest, AnExceptionStopsTheRunAndNothingIsStored)
{
    // The order of adding matters: office is handled first and completes its change before home
    // raises.
    const auto office = addScripted(u"Office"_s, {{u"server"_s, u"old.example.org"_s}});
    const auto home = addScripted(u"Home"_s, {{u"server"_s, u"old.example.org"_s}});
    // Both get a link because a reconnect answer has no effect on a connection without one.
    office->enterState("QKTelephonyConnectionStateReady");
    home->enterState("QKTelephonyConnectionStateReady");
    home->raisesWhenAskedToReconnect = true;
    showPreferences();
    edit(office, u"server"_s, u"new.example.org"_s);
    edit(home, u"server"_s, u"new.example.org"_s);
    // Must exist before the run, since it collects what is written to stderr from here on.
    CapturedStderr log;

    manager->adaptToChangedConfigurations();

    EXPECT_TRUE(log.text().contains(u"Caught exception: NSInternalInconsistencyException / the plug-in lost its settings"_s));
    // Office has already taken over its edit when home raises. Home still has its old server, so
    // the reconnect question comes before the edited copy becomes live. The store has the old
    // value even for office, because storing follows after the connections have been handled.
    EXPECT_EQ(office->configuration()->value(u"server"_s), Value("new.example.org"));
    EXPECT_EQ(home->configuration()->value(u"server"_s), Value("old.example.org"));
    EXPECT_EQ(storedConfiguration(*office->connectionID()).value(u"server"_s), Value("old.example.org"));
}

TEST_F(ChangedConfigurationsTest, ARemovedConnectionLeavesTheListAndTheStoreAndFallsSilent)
{
    const auto office = addScripted(u"Office"_s);
    const auto home = addScripted(u"Home"_s);
    // Gives office a link, so that the removal has something to disconnect.
    office->buildConnection();
    // Copied now because the notification and the store are checked against it after the removal.
    const QString connectionID = *office->connectionID();
    QList<Value> removed;
    // The notification carries the connection's identifier as its value, not the connection
    // itself.
    const ObserverToken watch = NotificationCenter::defaultCenter().addObserver(
        kQKDidRemoveConnectionNotification, nullptr, [&](const Notification& n) { removed.append(n.objectValue); });
    // Drops the reports that building office produced; what is left at the end can only come from
    // the removal or later.
    arbiter->reports.clear();

    manager->removeConnection(office);

    EXPECT_EQ(removed, QList<Value>{Value(connectionID)});
    EXPECT_EQ(connectionNames(), QStringList{u"Home"_s});
    EXPECT_TRUE(storedConfiguration(connectionID).isEmpty());
    EXPECT_FALSE(storedConfiguration(*home->connectionID()).isEmpty());
    EXPECT_EQ(office->disconnects, 1);
    EXPECT_FALSE(office->isConnected());

    // Whatever still holds the connection, it no longer reconnects or reports.
    application->statuses.clear();
    // The test still owns office and calls it as a late plug-in event would: a new build, an
    // alerting call, a success and a closing. None may reach the arbiter or the application, and
    // the build must not restore the link.
    office->buildConnection();
    EXPECT_FALSE(office->isConnected());
    office->handleDeliveredCallWithAlertingDevice(u"100"_s, u"200"_s, u"100"_s);
    office->connectionSucceeded();
    office->handleClosingOfConnection();
    EXPECT_TRUE(arbiter->reports.isEmpty());
    EXPECT_TRUE(application->events.isEmpty());
    EXPECT_TRUE(application->statuses.isEmpty());
    EXPECT_FALSE(office->manager());
    EXPECT_FALSE(office->delegate());
}

TEST_F(ChangedConfigurationsTest, ARemovedTCPConnectionIsNoLongerWatchedOrKeptByReachability)
{
    const auto reachability = std::make_shared<FakeReachabilityService>();
    // Set before the connection is initialised, so that its reachability target comes from the
    // fake. The shared service outlives the test unless it is reset, as the last lines do.
    ReachabilityService::setShared(reachability);
    auto office = std::make_shared<QKTelephonyIPConnection>();
    ASSERT_TRUE(office->initWithConfiguration(
        MutableDictionary::create(
            Dictionary{{u"name"_s, u"Office"_s}, {u"server"_s, u"127.0.0.1"_s}, {u"isActive"_s, true}, {u"connectionID"_s, u"id-tcp"_s}}),
        nullptr));
    // This connection is not made by addScripted, so manager, delegate and list entry are set here
    // by hand.
    office->setManager(manager);
    office->setDelegate(application);
    manager->connectionList().addConnection(office);
    ASSERT_EQ(reachability->targets.size(), 1);
    // Holding the target separately allows it to be inspected after the connection has gone.
    const auto target = reachability->targets.first();
    ASSERT_TRUE(target->isScheduled());
    // A weak pointer shows whether the connection was destroyed without keeping it alive itself.
    const std::weak_ptr<QKTelephonyIPConnection> removed = office;

    manager->removeConnection(office);
    // Gives up the test's own reference. If the connection still exists after this, something else
    // holds it, such as a reachability callback or the list.
    office.reset();

    EXPECT_TRUE(removed.expired()); // nothing keeps a deleted line alive
    EXPECT_FALSE(target->isScheduled());
    EXPECT_FALSE(target->hasCallback());
    // The registry is static state shared by the connections, so it is emptied for the tests that
    // follow.
    QKTelephonyIPConnection::resetReachabilityRegistryForTesting();
    ReachabilityService::setShared(nullptr);
}

} // namespace
} // namespace velmor::test
