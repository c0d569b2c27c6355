// Choosing the default connection: the flag rules, the `DefaultConnection` setting,
// setting the default connection and the notification that announces it.

#include "connection_manager_fixture.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Sets up connections with chosen flags, asks the manager for its default and checks both the
// answer and the `isDefault` flags left behind. `defaultConnection()` is more than a getter: it
// applies the `DefaultConnection` setting, repairs the flags and then answers, so a test must ask
// before it reads the flags, and asking once can change what the next call returns. An observer
// records announcements by name, which lets the tests tell a silent choice from an announced one.
class DefaultConnectionTest : public ConnectionManagerFixture {
protected:
    // One connection in short form. `canConnect` set to false becomes a missing "server" setting,
    // and `flagged` becomes the `isDefault` value in the configuration.
    struct Line {
        const char* name;
        bool active;
        bool canConnect;
        bool flagged;
    };
    // Adds the connections in the given order. The order matters twice: the rules pick the first
    // usable one, and tests fetch connections by index.
    void addLines(const QList<Line>& lines)
    {
        for (const Line& line : lines) {
            const auto connection = addScripted(QString::fromLatin1(line.name), {{u"isDefault"_s, line.flagged}}, line.active);
            if (!line.canConnect)
                connection->missingSettings = QStringList{u"server"_s};
        }
    }
    // Collects every flagged name instead of stopping at the first, so a second flag that was not
    // cleared makes the comparison fail.
    QStringList flagged() const
    {
        QStringList names;
        for (const auto& connection : manager->connectionList().connections()) {
            if (connection->configuration()->boolForKey(u"isDefault"_s))
                names.append(*connection->name());
        }
        return names;
    }
    static QString nameOf(const std::shared_ptr<QKTelephonyConnection>& connection)
    {
        return connection ? *connection->name() : u"<none>"_s;
    }

    // The connection that every "Default Connection Changed Notification" from the manager
    // names (by name; "<none>"), and the last notification.
    QStringList announced;
    Notification last;
    // Declared after `announced` and `last` on purpose: members are built in this order and
    // destroyed in reverse, so both exist for as long as the token whose callback writes to them.
    ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
        kQKDefaultConnectionChangedNotification, manager.get(), [this](const Notification& n) {
            announced.append(nameOf(QKConnectionManager::defaultConnectionIn(n)));
            last = n;
        });
};

TEST_F(DefaultConnectionTest, TheFlagsAreRepairedSoThatAtMostOneConnectionCarriesIt)
{
    struct Case {
        const char* title;
        QList<Line> lines;
        QString chosen;
    };
    // The second case, traced: B carries the flag but lacks its server, so it loses it; A comes
    // first but lacks its server too; C is active and complete and gets the flag. In the last case
    // both flags go and nobody receives one.
    const Case cases[] = {
        {"the first of two flagged ones wins", {{"A", true, true, false}, {"B", true, true, true}, {"C", true, true, true}}, u"B"_s},
        {"a flagged one that cannot connect loses the flag to the first usable one",
         {{"A", true, false, false}, {"B", true, false, true}, {"C", true, true, false}},
         u"C"_s},
        {"a flagged inactive one loses the flag", {{"A", false, true, true}, {"B", true, true, false}}, u"B"_s},
        {"nothing flagged: the first active one that can connect",
         {{"A", false, true, false}, {"B", true, false, false}, {"C", true, true, false}, {"D", true, true, false}},
         u"C"_s},
        {"no connection is usable", {{"A", false, true, true}, {"B", true, false, true}}, u"<none>"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A copy, because the loop takes connections out of the list it would otherwise be
        // walking. Without this emptying, a connection of the previous case could win the next
        // one.
        const ConnectionList::Connections previous = manager->connectionList().connections();
        for (const auto& connection : previous) {
            manager->connectionList().removeConnection(connection);
            connection->setManager(nullptr);
        }
        addLines(c.lines);

        EXPECT_EQ(nameOf(manager->defaultConnection()), c.chosen);
        // With no usable connection the expected list is empty: the flags of unusable connections
        // are cleared even when there is no successor.
        const QStringList expectedFlags = c.chosen == u"<none>" ? QStringList() : QStringList{c.chosen};
        EXPECT_EQ(flagged(), expectedFlags);
        // Asking again changes nothing.
        EXPECT_EQ(nameOf(manager->defaultConnection()), c.chosen);
        EXPECT_EQ(flagged(), expectedFlags);
    }
}

TEST_F(DefaultConnectionTest, NoConnectionsNoDefault)
{
    EXPECT_FALSE(manager->defaultConnection());
}

// Both connections are usable, so only the list order decides: Office comes first and keeps the
// flag.
TEST_F(DefaultConnectionTest, ASecondFlaggedConnectionIsToldWhyItLosesTheFlag)
{
    enableTraceKeys({u"TraceTelephonyConnections"_s});
    addLines({{"Office", true, true, true}, {"Home", true, true, true}});
    CapturedStderr log;

    // The answer is not needed; the call is made because asking is what repairs the flags and
    // writes the log line.
    manager->defaultConnection();

    EXPECT_TRUE(log.text().contains(u"removing the default flag from Home because Office is already the default connection."_s));
}

TEST_F(DefaultConnectionTest, TheDefaultConnectionSettingActivatesANamedConnectionOnce)
{
    addLines({{"Office", true, true, true}, {"Lab", false, true, false}});
    // Lab is neither active nor flagged, and Office is a valid flagged choice. Only the setting
    // can therefore make Lab the answer, and it has to activate Lab to do so.
    UserDefaults::standard().setArguments({u"velmor"_s, u"-DefaultConnection"_s, u"Lab"_s});

    EXPECT_EQ(nameOf(manager->defaultConnection()), u"Lab"_s);
    EXPECT_TRUE(manager->connectionList().connections().at(1)->isActive());
    EXPECT_EQ(flagged(), QStringList{u"Lab"_s});

    // Applied once per run: afterwards the flags rule.
    manager->setDefaultConnection(manager->connectionList().connections().at(0));
    // The argument still names Lab at this point, so Office as the answer shows that the setting
    // is not applied a second time.
    EXPECT_EQ(nameOf(manager->defaultConnection()), u"Office"_s);
}

TEST_F(DefaultConnectionTest, ASettingThatNamesAConnectionThatCannotConnectIsTriedAgainLater)
{
    enableTraceKeys({u"TraceTelephonyConnections"_s});
    addLines({{"Office", true, true, false}, {"Lab", true, false, false}});
    UserDefaults::standard().setObject(u"DefaultConnection"_s, u"Lab"_s);
    CapturedStderr log;

    // The setting cannot be met, so the usual rules take over: nothing is flagged and Office is
    // the first usable connection.
    EXPECT_EQ(nameOf(manager->defaultConnection()), u"Office"_s);
    EXPECT_TRUE(log.text().contains(u"matches command line parameter but is invalid"_s));
    EXPECT_TRUE(log.text().contains(u"Did not find valid connection with name \"Lab\" to set as default connection."_s));

    // With its settings complete, Lab is chosen on the next call. The failed try did not use up
    // the setting, and the flag that Office received in between moves to Lab.
    std::static_pointer_cast<ScriptedConnection>(manager->connectionList().connections().at(1))->missingSettings = QStringList();
    EXPECT_EQ(nameOf(manager->defaultConnection()), u"Lab"_s);
    EXPECT_EQ(flagged(), QStringList{u"Lab"_s});
}

// `ActiveConnections` lists Office alone, while the other setting names Lab. The first call
// returns Lab but leaves no flag anywhere, not even the one Office started with. That answer uses
// up the setting, so the second call goes by the rules and finds Office.
TEST_F(DefaultConnectionTest, ANamedConnectionLeftOutOfActiveConnectionsIsReturnedOnceWithoutAFlag)
{
    addLines({{"Office", true, true, true}, {"Lab", false, true, false}});
    UserDefaults::standard().setObject(u"ActiveConnections"_s, Array{Value(u"Office"_s)});
    UserDefaults::standard().setObject(u"DefaultConnection"_s, u"Lab"_s);

    EXPECT_EQ(nameOf(manager->defaultConnection()), u"Lab"_s);
    EXPECT_TRUE(flagged().isEmpty());
    EXPECT_EQ(nameOf(manager->defaultConnection()), u"Office"_s);
}

TEST_F(DefaultConnectionTest, AtLaunchTheSettingsChoiceIsAnnouncedAndStored)
{
    installPlugins(Bundle::mainBundle()->builtInPlugInsPath(), {u"TestLine"_s});
    manager->registerPlugins();
    // The descriptions go into the store before the manager builds connections from them. Lab
    // starts inactive and unflagged, so both stored values checked at the end for it must have
    // been changed by the launch.
    for (const auto& [name, active, flag] : {std::tuple{"Office", true, true}, std::tuple{"Lab", false, false}}) {
        store->addConnectionDescription(Dictionary{{u"pluginIdentifier"_s, u"org.velmor.test.TestLine"_s},
                                                   {u"configuration"_s, Dictionary{{u"name"_s, QString::fromLatin1(name)},
                                                                                   {u"connectionID"_s, QString::fromLatin1(name)},
                                                                                   {u"isActive"_s, active},
                                                                                   {u"isDefault"_s, flag},
                                                                                   {u"server"_s, u"pbx"_s},
                                                                                   {u"username"_s, u"alice"_s},
                                                                                   {u"Zone"_s, u"1"_s},
                                                                                   {u"testOutcome"_s, u"pending"_s}}}});
    }
    UserDefaults::standard().setArguments({u"velmor"_s, u"-DefaultConnection"_s, u"Lab"_s});

    manager->initiateConfiguredConnections();

    // Activating Lab and moving the flag away from Office must add up to one announcement, and
    // Office must not be announced on the way.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced, QStringList{u"Lab"_s});
    // Reads the stored configurations rather than the live connections, which shows that the
    // choice was saved and that Office's stored flag was cleared along with it.
    EXPECT_TRUE(storedConfiguration(u"Lab"_s).value(u"isActive"_s).boolValue());
    EXPECT_TRUE(storedConfiguration(u"Lab"_s).value(u"isDefault"_s).boolValue());
    EXPECT_FALSE(storedConfiguration(u"Office"_s).value(u"isDefault"_s).boolValue());
}

TEST_F(DefaultConnectionTest, SettingTheDefaultConnection)
{
    addLines({{"Office", true, true, true}, {"Home", true, true, false}, {"Old", false, true, false}});
    const auto office = manager->connectionList().connections().at(0);
    const auto home = manager->connectionList().connections().at(1);
    const auto old = manager->connectionList().connections().at(2);

    // Office already holds the flag, so this call is expected to change and announce nothing.
    manager->setDefaultConnection(office);
    EXPECT_TRUE(announced.isEmpty()) << "the current default connection was set again";

    manager->setDefaultConnection(home);
    EXPECT_EQ(flagged(), QStringList{u"Home"_s});
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.last(), u"Home"_s);

    // An inactive connection refuses the flag: the rules choose anew.
    manager->setDefaultConnection(old);
    // Home held the flag until now and is usable, yet it does not get it back: the choice starts
    // from the top of the list, where Office is first.
    EXPECT_EQ(flagged(), QStringList{u"Office"_s});
    EXPECT_EQ(announced.last(), u"Office"_s);

    // None: the current one loses the flag, and the rules give it to the first usable one.
    manager->setDefaultConnection(nullptr);
    // Home, Office and Office again make three. Office is announced although it was the default
    // before the call, unlike when it is set again directly.
    EXPECT_EQ(announced.size(), 3);
    EXPECT_EQ(announced.last(), u"Office"_s);
    EXPECT_EQ(flagged(), QStringList{u"Office"_s});
}

TEST_F(DefaultConnectionTest, WithoutADefaultConnectionTheNotificationCarriesNothing)
{
    addLines({{"Old", false, true, false}});

    manager->postDefaultConnectionChangedNotification();

    EXPECT_EQ(announced, QStringList{u"<none>"_s});
    EXPECT_TRUE(last.userObjects.isEmpty());
    EXPECT_TRUE(last.userInfo.isEmpty());
}

// The notification carries the connection itself, without keeping it alive.
TEST_F(DefaultConnectionTest, TheNotificationHoldsTheConnectionWeakly)
{
    addLines({{"Office", true, true, true}});
    manager->postDefaultConnectionChangedNotification();
    ASSERT_EQ(announced, QStringList{u"Office"_s});
    // Shows that the kept notification leads to the connection while it lives; without this, the
    // null at the end could just as well come from a notification that never carried it.
    EXPECT_EQ(QKConnectionManager::defaultConnectionIn(last), manager->defaultConnection());

    // A weak pointer, since a strong one here would itself keep Office alive and the check for
    // expiry could not succeed.
    std::weak_ptr<QKTelephonyConnection> office = manager->defaultConnection();
    {
        const auto connections = manager->connectionList().connections(); // a copy: the list changes below
        // The inner block matters: the copied list owns the connections too, so it has to go out
        // of scope before the expiry check. Inside it, each connection is detached from its
        // manager and delegate and then taken out of the manager's list.
        for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
            connection->setManager(nullptr);
            connection->setDelegate(nullptr);
            manager->connectionList().removeConnection(connection);
        }
    }
    ASSERT_TRUE(office.expired()) << "something else keeps the connection";
    // `last` is still held by the test, so the notification outlives the connection it names.
    // Reading it then has to give null and not a dangling pointer.
    EXPECT_EQ(QKConnectionManager::defaultConnectionIn(last), nullptr);
}

} // namespace
} // namespace velmor::test
