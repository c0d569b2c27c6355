// The status summary, the handling of the connections' connect reports (once per failure
// streak to the arbiter), sessions after a connect, and sleep and wake.

#include "connection_manager_fixture.h"

#include "QKTelephony/QKTelephonyNotifications.h"

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Drives scripted connections through states and connect outcomes, then reads back what the
// manager passed on: texts in `application->statuses` and entries in `arbiter->reports`. A
// connection is set up first (missing settings, outcome, session flags) and then moved by
// `enterState()` or `buildConnection()`, because the manager reacts during those calls. Retries
// run when the test advances the scheduler. Both recordings grow over a whole test, so a test
// compares the full list, reads the last entry, or clears them before the step it measures.
class ConnectionStatusTest : public ConnectionManagerFixture {
protected:
    // The placeholder keeps `last()` from being called on an empty list and makes a missing update
    // show up as a readable mismatch.
    QString lastStatus() const { return application->statuses.isEmpty() ? u"<none>"_s : application->statuses.last().text; }
    // False has two meanings here, no update at all or an update that says not connected, so the
    // tests check the text beside it.
    bool lastConnected() const { return !application->statuses.isEmpty() && application->statuses.last().connected; }
};

TEST_F(ConnectionStatusTest, TheSummaryGroupsTheConnectionsByState)
{
    const auto lab = addScripted(u"Lab"_s);
    lab->missingSettings = QStringList{u"server"_s, u"port"_s};
    const auto office = addScripted(u"Office"_s);
    office->statusInformation = u"Line 1"_s;
    office->enterState("QKTelephonyConnectionStateReady");
    addScripted(u"Old"_s, {}, false);
    const auto home = addScripted(u"Home"_s);
    home->enterState("QKTelephonyConnectionStateConnecting");

    manager->updateConnectionsState();

    // The connections were added as Lab, Office, Old, Home, so this order comes from their states:
    // ready, connecting, settings missing, deactivated, with an empty line between groups. Lab's
    // settings were given as server, port and come out sorted.
    EXPECT_EQ(lastStatus(), u"Office: is connected.   (Line 1)\n"
                            u"\n"
                            u"Home: is connecting.\n"
                            u"\n"
                            u"Lab: cannot connect. Missing mandatory connection settings: port, server\n"
                            u"\n"
                            u"Old: has been deactivated in the settings."_s);
    // One active ready connection is enough, although Lab cannot connect and Home is still on its
    // way.
    EXPECT_TRUE(lastConnected());
}

TEST_F(ConnectionStatusTest, LinesOfTheSummary)
{
    struct Case {
        const char* title;
        const char* state;
        // An empty list means that nothing is missing, while `nullopt` means that the settings are
        // unknown. The unknown case must read "is not connected" and not claim that a setting is
        // missing.
        std::optional<QStringList> missing;
        QString information;
        QString line;
        bool connected;
    };
    const Case cases[] = {
        {"connected", "QKTelephonyConnectionStateReady", QStringList(), QString(), u"X: is connected."_s, true},
        {"connected with information", "QKTelephonyConnectionStateReady", QStringList(), u"x"_s, u"X: is connected.   (x)"_s, true},
        {"not connected", "QKTelephonyConnectionStateIdle", QStringList(), QString(), u"X: is not connected."_s, false},
        {"failed, settings unknown", "QKTelephonyConnectionStateFailed", std::nullopt, QString(), u"X: is not connected."_s, false},
        {"one setting missing", "QKTelephonyConnectionStateIdle", QStringList{u"server"_s}, QString(),
         u"X: cannot connect. Missing mandatory connection setting: server"_s, false},
        {"settings sorted without regard to case", "QKTelephonyConnectionStateIdle", QStringList{u"b"_s, u"A"_s}, QString(),
         u"X: cannot connect. Missing mandatory connection settings: A, b"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto connection = addScripted(u"X"_s);
        connection->missingSettings = c.missing;
        connection->statusInformation = c.information;
        connection->enterState(c.state);

        manager->updateConnectionsState();

        EXPECT_EQ(lastStatus(), c.line);
        EXPECT_EQ(lastConnected(), c.connected);
        // The next case expects a summary of one line, so this connection has to leave the list
        // first; otherwise its line would be added to the following text.
        manager->connectionList().removeConnection(connection);
        connection->setManager(nullptr);
    }
}

// B sits between A and C in the list but is inactive. A and C must still follow each other with a
// single line break, and B comes after the empty line. The test doesn't ask for an update:
// entering a state is enough to produce one.
TEST_F(ConnectionStatusTest, ConnectionsOfOneGroupShareItWhateverTheListOrder)
{
    const auto a = addScripted(u"A"_s);
    addScripted(u"B"_s, {}, false);
    const auto c = addScripted(u"C"_s);
    a->enterState("QKTelephonyConnectionStateReady");
    c->enterState("QKTelephonyConnectionStateReady");

    EXPECT_EQ(lastStatus(), u"A: is connected.\nC: is connected.\n\nB: has been deactivated in the settings."_s);
}

// An empty list gives a sentence of its own rather than an empty text.
TEST_F(ConnectionStatusTest, WithoutConnectionsTheSummarySaysSo)
{
    manager->updateConnectionsState();

    EXPECT_EQ(lastStatus(), u"No telephone connections have been configured."_s);
    EXPECT_FALSE(lastConnected());
}

// Being deactivated outranks the ready state, both in the text and in the connected flag.
TEST_F(ConnectionStatusTest, AnInactiveConnectionThatIsConnectedDoesNotCountAsConnected)
{
    const auto old = addScripted(u"Old"_s, {}, false);
    old->enterState("QKTelephonyConnectionStateReady");

    EXPECT_EQ(lastStatus(), u"Old: has been deactivated in the settings."_s);
    EXPECT_FALSE(lastConnected());
}

TEST_F(ConnectionStatusTest, AFailureStreakIsReportedToTheArbiterOnce)
{
    const auto office = addScripted(u"Office"_s);
    office->outcome = ScriptedConnection::Outcome::Fail;

    office->buildConnection();
    // The first attempt has already failed; these steps give the retries time to run and fail too.
    // None of them may add a second entry.
    for (int attempt = 0; attempt < 9; ++attempt)
        scheduler.advance(300);
    EXPECT_EQ(arbiter->reports, QStringList{u"failed Office #9999"_s});

    // A success ends the streak, so the failure after it counts as news again. The outcome goes
    // back to Fail before the link is dropped, so that the next attempt cannot succeed.
    // `disconnect()` alone leaves no "closed" entry in the list expected below.
    office->outcome = ScriptedConnection::Outcome::Succeed;
    scheduler.advance(300);
    office->outcome = ScriptedConnection::Outcome::Fail;
    office->disconnect();
    office->buildConnection();
    scheduler.advance(300);

    EXPECT_EQ(arbiter->reports, (QStringList{u"failed Office #9999"_s, u"succeeded Office #9999"_s, u"failed Office #9999"_s}));
}

// The closing itself opens the streak. The failed reconnect that follows belongs to it and adds no
// "failed" entry, unlike a failure that comes straight after a success.
TEST_F(ConnectionStatusTest, AClosedLinkAndTheFailedReconnectsAreOneReport)
{
    const auto office = addScripted(u"Office"_s);
    office->buildConnection();
    office->outcome = ScriptedConnection::Outcome::Fail;

    office->disconnect();
    office->handleClosingOfConnection();
    office->buildConnection();
    scheduler.advance(300);

    EXPECT_EQ(arbiter->reports, (QStringList{u"succeeded Office #9999"_s, u"closed Office #9999"_s}));
}

TEST_F(ConnectionStatusTest, TheClosingPostedTwiceIsARepeat)
{
    enableTraceKeys({u"TraceTelephonyConnections"_s});
    const auto office = addScripted(u"Office"_s);
    office->buildConnection();
    // Connecting has left a "succeeded" report and possibly status updates; without clearing, the
    // exact comparison of the reports below would include them.
    arbiter->reports.clear();
    application->statuses.clear();
    CapturedStderr log;

    office->disconnect();
    // Taken after `disconnect()`, so that a status update caused by that call is not counted among
    // the two expected from the posts.
    const qsizetype before = application->statuses.size();
    NotificationCenter::defaultCenter().post(QString(QKConnectionDidCloseNotification), office.get());
    NotificationCenter::defaultCenter().post(QString(QKConnectionDidCloseNotification), office.get());

    // The repeat is held back from the arbiter alone: two posts give one report, but two status
    // updates and two log lines.
    EXPECT_EQ(arbiter->reports, QStringList{u"closed Office #9999"_s});
    EXPECT_EQ(application->statuses.size() - before, 2) << "each post updates the status";
    EXPECT_EQ(log.text().count(u"was closed"_s), 2);
}

// Monitoring needs three things in turn: the connection asks for a session, the session starts,
// and monitoring is wanted. Each of the first three cases takes away one of them and expects 0
// starts; the last has all three and expects 1.
TEST_F(ConnectionStatusTest, ASessionStartsAfterAConnectWhereThePluginAsks)
{
    struct Case {
        const char* title;
        bool autoStartSession;
        bool sessionStarts;
        bool autoMonitorStart;
        int monitorStarts;
    };
    const Case cases[] = {
        {"no session wanted", false, true, true, 0},
        {"session fails: no monitoring", true, false, true, 0},
        {"session started, monitoring not wanted", true, true, false, 0},
        {"session started, monitoring wanted", true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Connections of earlier cases stay in the list. That does no harm, as each counts its own
        // monitor starts.
        const auto connection = addScripted(QString::fromLatin1(c.title));
        connection->autoStartSession = c.autoStartSession;
        connection->startSessionResult = c.sessionStarts;
        connection->autoMonitorStart = c.autoMonitorStart;

        connection->buildConnection();

        EXPECT_EQ(connection->monitorStarts, c.monitorStarts);
    }
}

TEST_F(ConnectionStatusTest, SleepAndWakeReachTheActiveConnectionsOnly)
{
    const auto office = addScripted(u"Office"_s);
    const auto old = addScripted(u"Old"_s, {}, false);
    EXPECT_TRUE(manager->systemIsAwake());

    manager->systemWillSleep();
    EXPECT_FALSE(manager->systemIsAwake());
    EXPECT_EQ(office->sleeps, 1);

    manager->systemWokeUp();
    EXPECT_TRUE(manager->systemIsAwake());
    EXPECT_EQ(office->wakes, 1);
    // The two counters are added so that one check covers both directions for the inactive
    // connection.
    EXPECT_EQ(old->sleeps + old->wakes, 0);
}

// Of four connections only Lab qualifies: Old lacks the same setting but is inactive, Unknown
// cannot say what it lacks, and Office is left as the fixture creates it.
TEST_F(ConnectionStatusTest, ActiveConnectionsWithMissingSettings)
{
    const auto lab = addScripted(u"Lab"_s);
    lab->missingSettings = QStringList{u"server"_s};
    const auto old = addScripted(u"Old"_s, {}, false);
    old->missingSettings = QStringList{u"server"_s};
    const auto unknown = addScripted(u"Unknown"_s);
    unknown->missingSettings = std::nullopt;
    addScripted(u"Office"_s);

    const auto lacking = manager->activeConnectionsWithMissingMandatorySettings();

    // Stops the test here on a wrong size, since `first()` must not be called on an empty list.
    ASSERT_EQ(lacking.size(), 1);
    EXPECT_EQ(lacking.first(), lab);
}

} // namespace
} // namespace velmor::test
