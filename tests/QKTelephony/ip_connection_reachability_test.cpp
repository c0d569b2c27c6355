// Reachability monitoring of TCP connections: the registry, the set-up at creation and the
// decisions of the reachability callback, driven through a fake service's targets.

#include "ip_connection_fixture.h"

#include <gmock/gmock.h>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t kReachable = ReachabilityFlagReachable;
// The reachable bit is set here, yet a link must be brought up first, so the callback is expected
// to treat these flags as unreachable: a connected, active connection is disconnected by them.
constexpr std::uint32_t kOnDemand = ReachabilityFlagReachable | ReachabilityFlagConnectionRequired;
constexpr std::uint32_t kUnreachable = 0;

// Holds the target made by the last call of watched(). A test that watches two connections has to
// copy the first target before the second call overwrites it.
class ReachabilityTest : public IPConnectionTest {
protected:
    void SetUp() override
    {
        IPConnectionTest::SetUp();
        QKTelephonyApplicationDelegate::setApplicationDelegate(applicationDelegate);
    }

    // A connection watched through its own target (its host names it).
    std::shared_ptr<QKTelephonyIPConnection> watched(const QString& name, const QString& host = u"127.0.0.1"_s)
    {
        // Monitoring is set up while the connection is made, so the fake service already has the
        // target when the next line looks it up by host.
        auto connection = makeConnection({{u"name"_s, name}, {u"server"_s, host}});
        target = targetFor(host);
        return connection;
    }

    std::shared_ptr<SleepingDelegate> applicationDelegate = std::make_shared<SleepingDelegate>();
    std::shared_ptr<FakeReachabilityTarget> target;
};

// Each case brings a connection into a link state, then sends one report and compares what
// followed. Example: connected, active and awake with flags 0 must end idle, with call state 0,
// one close notification and a monitor stop.
TEST_F(ReachabilityTest, DecidesByFlagsStateActivityAndSleep)
{
    enum Link { None, Connected, Connecting };
    // Disconnects and GoesIdle both end in the idle state with call state 0. They differ in that
    // GoesIdle posts no close notification and stops no monitor.
    enum Outcome { Nothing, Connects, Disconnects, GoesIdle };
    const struct {
        const char* what;
        Link link;
        bool active;
        // Without a value the delegate gives no answer, and the callback then acts as if the
        // system were awake.
        std::optional<bool> sleeping;
        std::uint32_t flags;
        Outcome outcome;
    } cases[] = {
        {"reachable, active, no link", None, true, false, kReachable, Connects},
        {"reachable, delegate does not answer", None, true, std::nullopt, kReachable, Connects},
        {"reachable, asleep", None, true, true, kReachable, Nothing},
        {"reachable, inactive", None, false, false, kReachable, Nothing},
        {"reachable, connected already", Connected, true, false, kReachable, Nothing},
        {"reachable, connecting", Connecting, true, false, kReachable, Nothing},
        {"unreachable, active, connected", Connected, true, false, kUnreachable, Disconnects},
        {"unreachable, active, connecting", Connecting, true, false, kUnreachable, Disconnects},
        {"link required first, active, connected", Connected, true, false, kOnDemand, Disconnects},
        {"unreachable, asleep, connected", Connected, true, true, kUnreachable, Nothing},
        {"unreachable, inactive, connected", Connected, false, false, kUnreachable, GoesIdle},
        {"unreachable, active, no link", None, true, false, kUnreachable, Nothing},
    };
    // Needed for the monitor stop notification that tells a real disconnect from a mere change of
    // state.
    ScopedDefaults settings({{u"StopMonitorsOnDisconnecting"_s, true}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case text is also the name, which keeps the registry entries apart; a repeated name
        // would replace the earlier connection.
        const auto connection = watched(QString::fromLatin1(c.what));
        ASSERT_NE(target, nullptr);
        connectAndLogIn(*connection); // tried once: reachability may act from now on
        if (c.link == None)
            connection->disconnect();
        // Sets just the state, with no connect under way. Such a case still expects a close
        // notification but no monitor stop.
        if (c.link == Connecting)
            connection->setConnectionStateToStateWithName(u"QKTelephonyConnectionStateConnecting"_s);
        // A call state other than 0 makes the reset to 0 visible in the cases that end idle.
        connection->setCallState(c.link == None ? 0 : 4);
        if (!c.active)
            connection->configuration()->setValue(u"isActive"_s, false);
        applicationDelegate->sleeping = c.sleeping;
        // Counted after the set-up, because the log-in above has already added one accepted link.
        const int accepted = pbx.accepted();
        const QString state = connection->connectionState()->className();
        // Cleared, and the observer added, after the set-up, so that the list holds nothing but
        // the effects of the report.
        seen->clear();
        RecordingObserver observer(QString(), connection.get(), seen);

        target->report(c.flags);

        const QStringList names = namesOf(*seen);
        // The delegate's own entry has a different name with a prefix, so one close counts once
        // here.
        const qsizetype closings = names.count(QString(QKConnectionDidCloseNotification));
        const bool stopped = names.contains(u"TestTCPLineMonitorStopNotification"_s);
        switch (c.outcome) {
        case Nothing:
            EXPECT_TRUE(seen->isEmpty()) << names.join(u", "_s).toStdString();
            EXPECT_EQ(connection->connectionState()->className(), state);
            break;
        case Connects:
            EXPECT_TRUE(connection->isConnected());
            // The connection knows at once that it is connected, but the PBX sees the link only
            // when the event loop runs, hence the wait.
            EXPECT_TRUE(waitUntil([&] { return pbx.accepted() == accepted + 1; }));
            break;
        case Disconnects:
            EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateIdle"_s);
            EXPECT_EQ(connection->callState(), 0);
            EXPECT_EQ(closings, 1);
            EXPECT_EQ(stopped, c.link == Connected);
            break;
        case GoesIdle:
            EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateIdle"_s);
            EXPECT_EQ(connection->callState(), 0);
            EXPECT_EQ(closings, 0);
            EXPECT_FALSE(stopped);
            break;
        }
        // Ends whatever link the case left, so the next case starts with its own.
        connection->disconnect();
    }
}

TEST_F(ReachabilityTest, NeverConnectsAConnectionThatHasNotTriedToConnect)
{
    const auto connection = watched(u"never tried"_s);
    CapturedStderr log;
    target->report(kReachable);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(
        log.linesContaining(u"connection '%1' has not been connected before, will not reconnect"_s.arg(connection->description())).size(),
        1)
        << log.text().toStdString();

    // An attempt that its guards refuse does not count either.
    manager->awake = false;
    // The system is not awake, so the call returns before it counts as an attempt. If it did
    // count, the reports below would lead to a connect.
    connection->connectTelephonyConnection();
    manager->awake = true;
    // Down and then up again is the sequence that reconnects a connection which has been tried
    // before.
    target->report(kUnreachable);
    target->report(kReachable);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(pbx.accepted(), 0);
}

TEST_F(ReachabilityTest, ForgetsAConnectionWhoseNameChanged)
{
    const auto connection = watched(u"old name"_s);
    // Makes an attempt, so that the rule about connections not tried before cannot be what
    // prevents the reconnect below.
    connection->buildConnection();
    // The registry keeps the name from the set-up as its key, so a search by the new name finds
    // nothing.
    connection->setName(u"new name"_s);
    connection->disconnect();
    CapturedStderr log;
    target->report(kUnreachable);
    target->report(kReachable);
    EXPECT_FALSE(connection->isConnected());
    // Two reports, two lines: each report searches the registry anew and gives up without touching
    // the connection.
    EXPECT_EQ(log.linesContaining(u"connection '%1' is not in s_allIPConnections!"_s.arg(connection->description())).size(), 2);
    EXPECT_EQ(log.linesContaining(u"s_allIPConnections: 0x"_s).size(), 2);
    EXPECT_EQ(log.linesContaining(u"\"old name\""_s).size(), 2) << log.text().toStdString(); // the registry's contents
}

TEST_F(ReachabilityTest, TheRegistryKeepsItsConnectionsAliveAndALaterNamesakeReplacesThem)
{
    // The returned shared pointer is gone at the end of this statement, so from here the
    // registry's reference keeps the connection alive.
    std::weak_ptr<QKTelephonyIPConnection> first = watched(u"twin"_s);
    const auto firstTarget = target;
    EXPECT_FALSE(first.expired());
    EXPECT_TRUE(firstTarget->isScheduled());

    // The new entry takes the place of the old one and drops the last reference to the first
    // connection.
    const auto second = watched(u"twin"_s);
    EXPECT_TRUE(first.expired()); // destroyed with its entry: it stopped its own target
    EXPECT_FALSE(firstTarget->isScheduled());
    EXPECT_FALSE(firstTarget->hasCallback());
    EXPECT_TRUE(target->isScheduled());
}

TEST_F(ReachabilityTest, EndingMonitoringLetsGoOfTheConnectionUnderWhateverNameItHasNow)
{
    auto connection = watched(u"desk"_s);
    const auto ownTarget = target;
    connection->buildConnection();
    ASSERT_TRUE(connection->isConnected());
    connection->setName(u"renamed desk"_s); // still registered under its old name
    std::weak_ptr<QKTelephonyIPConnection> watchedConnection = connection;

    connection->endReachabilityMonitoring();

    EXPECT_FALSE(ownTarget->isScheduled());
    EXPECT_FALSE(ownTarget->hasCallback());
    // Without a link, a reachable report would reconnect a connection that was tried before, so
    // the next report shows that the callback is really detached.
    connection->disconnect();
    ownTarget->report(kReachable); // a stopped target reports nothing: no reconnect
    EXPECT_FALSE(connection->isConnected());
    connection.reset();
    EXPECT_TRUE(watchedConnection.expired()); // the registry no longer keeps it
}

TEST_F(ReachabilityTest, EndingMonitoringLeavesANamesakesEntryAlone)
{
    // The test holds its own reference, so this connection outlives the loss of its registry entry
    // and can still be asked to end its monitoring.
    const auto replaced = watched(u"twin"_s);
    const auto replacedTarget = target;
    const auto namesake = watched(u"twin"_s);
    namesake->buildConnection();
    ASSERT_TRUE(namesake->isConnected());

    // The entry under this name now belongs to the other connection. Removing by name alone would
    // destroy the namesake's entry, so the entry's connection has to match as well.
    replaced->endReachabilityMonitoring();

    EXPECT_FALSE(replacedTarget->isScheduled());
    EXPECT_TRUE(target->isScheduled());
    target->report(kUnreachable); // the namesake is still watched and acted on
    EXPECT_FALSE(namesake->isConnected());
    target->report(kReachable);
    EXPECT_TRUE(namesake->isConnected());
    namesake->disconnect();
}

// The number in the log line tells which step failed: 1 for the target, 2 for the callback, 3 for
// the scheduling.
TEST_F(ReachabilityTest, IsNotSetUpWithoutAServerOrWhenAStepFails)
{
    const struct {
        const char* what;
        Value server;
        FakeReachabilityService::Failure failure;
        QString line;
    } cases[] = {
        {"no server", Value(), FakeReachabilityService::Failure::None,
         u"(no server) host name or IP address not configured, will not monitor connection"_s},
        {"empty server", u""_s, FakeReachabilityService::Failure::None,
         u"(empty server) host name or IP address not configured, will not monitor connection"_s},
        {"no target", u"127.0.0.1"_s, FakeReachabilityService::Failure::Create,
         u"(no target) cannot set up connection monitoring (1), err: 22, err string: Invalid argument"_s},
        {"no callback", u"127.0.0.1"_s, FakeReachabilityService::Failure::Callback,
         u"(no callback) cannot set up connection monitoring (2), err: 22, err string: Invalid argument"_s},
        {"not scheduled", u"127.0.0.1"_s, FakeReachabilityService::Failure::Schedule,
         u"(not scheduled) cannot set up connection monitoring (3), err: 22, err string: Invalid argument"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reachability->failure = c.failure;
        // Leaves in the list just the targets of this case for the loop at the end.
        reachability->targets.clear();
        CapturedStderr log;
        Dictionary changes{{u"name"_s, QString::fromLatin1(c.what)}};
        changes.insert(u"server"_s, c.server);
        // Held weakly on purpose: unless the registry took a reference, the connection is
        // destroyed at the end of this statement.
        std::weak_ptr<QKTelephonyIPConnection> connection = makeConnection(changes);
        EXPECT_EQ(log.linesContaining(c.line).size(), 1) << log.text().toStdString();
        EXPECT_TRUE(connection.expired()); // not in the registry
        // A failed step has to undo the earlier ones. In the last case the callback was already
        // set when scheduling failed, and it must be gone again.
        for (const auto& made : reachability->targets)
            EXPECT_FALSE(made->hasCallback() || made->isScheduled());
    }
}

TEST_F(ReachabilityTest, ACallbackWithoutAConnectionIsLoggedAndIgnored)
{
    ScopedDefaults traces({{u"TraceAnything"_s, true}});
    CapturedStderr log;
    // Calls the callback directly, since a target of a connection would pass one along. The null
    // target is logged as 0x00000000 and the reachable flag as 0x0002.
    ReachabilityCallback(nullptr, kReachable, nullptr);
    EXPECT_EQ(log.linesContaining(u"No info pointer, ignoring! (target: 0x00000000, flags: 0x0002)"_s).size(), 1)
        << log.text().toStdString();
}

TEST_F(ReachabilityTest, TellsInTheLogWhatItSawWhenTracing)
{
    ScopedDefaults traces({{u"TraceTelephonyConnections"_s, true}});
    const auto connection = watched(u"traced"_s);
    connection->buildConnection();
    // Sleep makes the callback log what it saw and change nothing. Awake, the same flags would
    // disconnect this connection, and the last check would fail.
    applicationDelegate->sleeping = true;
    CapturedStderr log;
    target->report(kOnDemand);
    // The same flags read as reachable but not established, because the connection-required bit is
    // set beside the reachable one.
    EXPECT_EQ(log.linesContaining(u"connection: %1 is reachable, is not established, is not connecting, is connected, is active; "
                                  u"system is sleeping"_s.arg(connection->description()))
                  .size(),
              1)
        << log.text().toStdString();
    EXPECT_TRUE(connection->isConnected());
}

} // namespace
