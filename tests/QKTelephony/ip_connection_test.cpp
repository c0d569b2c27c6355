// The TCP connection against a line PBX on 127.0.0.1: connect and log-in, call events
// through the plug-in, writes, the peer closing, the retry schedule, connect failures,
// sleep and wake, and what the connection reports of its socket.

#include "ip_connection_fixture.h"
#include "recording_alerts.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;
using testing::ElementsAre;

namespace {

// States are compared by class name, the same text that sets a state by name.
const QString kIdle = u"QKTelephonyConnectionStateIdle"_s;
const QString kFailed = u"QKTelephonyConnectionStateFailed"_s;
const QString kConnecting = u"QKTelephonyConnectionStateConnecting"_s;

QString stateOf(const QKTelephonyConnection& connection)
{
    return connection.connectionState()->className();
}

// Follows a call from end to end: each line from the PBX passes through the plug-in and reaches
// first the delegate and then the observers.
TEST_F(IPConnectionTest, ConnectsLogsInAndPassesCallEventsToTheDelegateAndTheObservers)
{
    const auto connection = makeConnection({{u"name"_s, u"events"_s}});
    RecordingObserver observer(QString(), connection.get(), seen);
    connectAndLogIn(*connection);
    EXPECT_THAT(pbx.lines(), ElementsAre("LOGIN alice s3cret-word"));
    EXPECT_EQ(connection->serviceID(), u"127.0.0.1:%1"_s.arg(pbx.port()));

    seen->clear();
    pbx.send("RING 201 +4930123 201");
    pbx.send("ANSWER 201 +4930123 201");
    pbx.send("CLEAR 201");
    // Each of the three lines yields four entries: a delegate call and a notification for the call
    // state, and the same pair for the event.
    ASSERT_TRUE(waitUntil([&] { return seen->size() >= 12; }));
    // For RING and ANSWER the call state changes before the event is reported, for CLEAR after it.
    // A delegate that reads the call state in the cleared event depends on this order.
    EXPECT_THAT(namesOf(*seen),
                ElementsAre(u"delegate:connectionCallStateChanged"_s, QString(QKConnectionCallStateChangedNotification),
                            u"delegate:connectionReceivedDeliveredEvent"_s, QString(QKDeliveredEventNotification),
                            u"delegate:connectionCallStateChanged"_s, QString(QKConnectionCallStateChangedNotification),
                            u"delegate:connectionReceivedEstablishedEvent"_s, QString(QKEstablishedEventNotification),
                            u"delegate:connectionReceivedConnectionClearedEvent"_s, QString(QKConnectionClearedEventNotification),
                            u"delegate:connectionCallStateChanged"_s, QString(QKConnectionCallStateChangedNotification)));
    // Entry 3 is the delivered notification. RING 201 +4930123 201 gives the alerting device, the
    // calling number and the called device in that order.
    EXPECT_EQ(seen->at(3).userInfo,
              (Dictionary{{u"alertingDevice"_s, u"201"_s}, {u"callingDevice"_s, u"+4930123"_s}, {u"calledDevice"_s, u"201"_s}}));
    EXPECT_EQ(connection->callState(), 0);

    connection->makeCallTo(u"0301234"_s);
    // The stored text includes the line end, while the PBX's list of lines is without it.
    EXPECT_EQ(connection->lastSentString(), u"DIAL 0301234\r\n"_s);
    ASSERT_TRUE(waitUntil([&] { return pbx.lines().size() == 2; }));
    EXPECT_EQ(pbx.lines().last(), "DIAL 0301234");
}

TEST_F(IPConnectionTest, WritesExactlyTheTextsBytesAndMasksThePasswordInTheLog)
{
    ScopedDefaults traces({{u"TraceOutboundCalls"_s, true}});
    const auto connection = makeConnection({{u"name"_s, u"writes"_s}});
    connectAndLogIn(*connection);
    // The log-in has already sent bytes, so the comparison below starts after them.
    const qsizetype before = pbx.received().size();

    CapturedStderr log;
    connection->writeString(u"abc"_s);
    connection->writeString(u"LOGIN alice s3cret-word\r\n"_s);
    // 3 bytes for abc and 25 for the log-in line: 23 characters plus the carriage return and line
    // feed. Nothing is added to abc, which has no line end of its own.
    ASSERT_TRUE(waitUntil([&] { return pbx.received().size() == before + 3 + 25; }));
    EXPECT_EQ(pbx.received().mid(before), "abcLOGIN alice s3cret-word\r\n");
    EXPECT_EQ(log.linesContaining(u"string to write: 'LOGIN alice ********"_s).size(), 1) << log.text().toStdString();
    // Masking concerns the log alone; the bytes on the wire carry the real password.
    EXPECT_FALSE(log.text().contains(u"s3cret-word"_s));
}

TEST_F(IPConnectionTest, DropsATextWrittenWhileNotConnectedAndBuildsTheConnection)
{
    ScopedDefaults traces({{u"TraceOutboundCalls"_s, true}});
    // Without a port it cannot connect: the text is dropped and nothing else changes.
    const auto portless = makeConnection({{u"name"_s, u"not connected"_s}, {u"port"_s, Value()}});
    // A marker: if the dropped text were recorded as sent, it would replace this one.
    portless->setLastSentString(u"earlier"_s);
    CapturedStderr log;
    portless->writeString(u"HANGUP s3cret-word"_s);
    EXPECT_EQ(portless->lastSentString(), u"earlier"_s);
    EXPECT_EQ(portless->connectionState()->className(), kIdle);
    // The password has eleven characters and the mask eight, so the log does not give away the
    // length either. The closing quote in the expected text pins this down.
    EXPECT_EQ(log.linesContaining(u"(not connected) string to write: 'HANGUP ********' --> NOT written because connection is "
                                  u"not connected. Will try to reconnect."_s)
                  .size(),
              1)
        << log.text().toStdString();

    // One that can connect is connected by the write; the text is still dropped.
    const auto connectable = makeConnection({{u"name"_s, u"connectable"_s}});
    connectable->writeString(u"HANGUP\r\n"_s);
    EXPECT_TRUE(connectable->isConnected());
    // By the time the log-in is through, a text kept for later would have had its chance to go
    // out.
    ASSERT_TRUE(waitUntil([&] { return connectable->loggedIn(); }));
    // The log-in is the one line that arrived; the HANGUP that caused the connect is not sent
    // afterwards, so a caller has to write it again.
    EXPECT_THAT(pbx.lines(), ElementsAre("LOGIN alice s3cret-word"));
}

TEST_F(IPConnectionTest, APeerThatClosesIsReportedClosedTwiceAndConnectedAgain)
{
    ScopedDefaults settings({{u"StopMonitorsOnDisconnecting"_s, true}, {u"TraceTelephonyConnections"_s, true}});
    const auto connection = makeConnection({{u"name"_s, u"peer closes"_s}});
    RecordingObserver observer(QString(), connection.get(), seen);
    connectAndLogIn(*connection);
    // A link that ends younger than this counts as a failure and waits for the retry schedule.
    // Ageing it first lets the reconnect follow at once.
    scheduler.advance(QKTelephonyIPConnection::kShortLivedLinkSeconds); // a link of some age

    seen->clear();
    CapturedStderr log;
    pbx.closeClient();
    ASSERT_TRUE(waitUntil([&] { return pbx.accepted() == 2; })) << "not connected again";

    // The first close stops the monitor, resets the call state and reports the close. The second
    // repeats all but the monitor stop, and then the new link is reported. Observers therefore
    // have to cope with two closes for one link.
    EXPECT_THAT(namesOf(*seen), ElementsAre(u"TestTCPLineMonitorStopNotification"_s, u"delegate:connectionCallStateChanged"_s,
                                            QString(QKConnectionCallStateChangedNotification), u"delegate:connectionDidClose"_s,
                                            QString(QKConnectionDidCloseNotification), u"delegate:connectionCallStateChanged"_s,
                                            QString(QKConnectionCallStateChangedNotification), u"delegate:connectionDidClose"_s,
                                            QString(QKConnectionDidCloseNotification), u"delegate:connectionCallStateChanged"_s,
                                            QString(QKConnectionCallStateChangedNotification),
                                            QString(QKTelephonyConnectionConnectedSuccessfullyNotification)));
    const QStringList lines = log.lines();
    // Gives the index of the first line with the text, or -1. The cast keeps both return types
    // equal, which the deduced return type of the lambda requires.
    const auto indexOf = [&](const QString& part) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(part))
                return i;
        return qsizetype(-1);
    };
    const qsizetype died = indexOf(u"(peer closes) received a data item with zero length - connection died. Will try to reconnect."_s);
    const qsizetype disconnecting = indexOf(u"isConnected=1"_s);
    ASSERT_GE(died, 0) << log.text().toStdString();
    // The zero-length read is logged before the disconnect starts, and the disconnect still finds
    // the connection connected. That is why the monitor stop can be posted.
    EXPECT_GT(disconnecting, died);
    EXPECT_TRUE(connection->isConnected());
}

TEST_F(IPConnectionTest, AFailedWriteEndsTheLinkAsAClosedLinkAndConnectsAgain)
{
    ScopedDefaults settings({{u"StopMonitorsOnDisconnecting"_s, true}});
    const auto connection = makeConnection({{u"name"_s, u"write fails"_s}});
    // Observes just the close notification and keeps its own list, separate from the one the
    // delegate writes to.
    RecordingObserver closings(QString(QKConnectionDidCloseNotification), connection.get());
    connectAndLogIn(*connection);
    scheduler.advance(QKTelephonyIPConnection::kShortLivedLinkSeconds); // a link of some age

    pbx.resetClient();
    CapturedStderr log;
    connection->writeString(u"DIAL 201\r\n"_s);      // no event loop in between: the write meets the reset
    // A second write is made just when the first one went through; after a failure the link has
    // already been ended.
    if (!log.text().contains(u"writeData failed"_s)) // the kernel may take one write after a reset
        connection->writeString(u"DIAL 201\r\n"_s);

    EXPECT_THAT(log.text().toStdString(), testing::HasSubstr("(write fails) writeData failed - NSFileHandleOperationException"));
    // Two closes, as when the peer closes: a failed write takes the same way out.
    EXPECT_EQ(closings.seen().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return pbx.accepted() == 2; })) << "not connected again";
    EXPECT_TRUE(connection->isConnected());
}

// A connect that succeeds would normally reset the failure count. A link closed at once must not
// do so, or the connection would reconnect without pause.
TEST_F(IPConnectionTest, AServerThatAcceptsAndClosesAtOnceIsRetriedOnTheScheduleNotInALoop)
{
    pbx.setCloseRightAway(true);
    const auto connection = makeConnection({{u"name"_s, u"slams the door"_s}});
    RecordingObserver failures(QString(QKTelephonyConnectionConnectFailedNotification), connection.get());
    connection->buildConnection();
    // The connect itself succeeds; the failure appears once the event loop has read the close.
    ASSERT_TRUE(waitUntil([&] { return failures.seen().size() == 1; }));

    // Without time passing, no further attempt: the event loop runs idle.
    EXPECT_FALSE(waitUntil([&] { return pbx.accepted() > 1; }, 0.3));
    EXPECT_EQ(stateOf(*connection), kFailed);

    // Each close counts as one more failure in a row: 0.25 s, 0.25 s, then 0.5 s.
    const double delays[] = {0.25, 0.25, 0.5};
    // Round 0: after 0.24 s there is still one accepted link, after 0.25 s there are two. Round 2
    // needs the full 0.5 s.
    for (int i = 0; i < 3; ++i) {
        scheduler.advance(delays[i] - 0.01);
        EXPECT_EQ(pbx.accepted(), i + 1);
        scheduler.advance(0.01);
        // The next delay starts when the close has been noticed, so the clock must not move on
        // before this failure is in.
        ASSERT_TRUE(waitUntil([&] { return failures.seen().size() == static_cast<qsizetype>(i) + 2; }));
        EXPECT_EQ(pbx.accepted(), i + 2);
    }
}

TEST_F(IPConnectionTest, RetriesAFailedConnectAlongTheScheduleAndStartsAgainAfterASuccess)
{
    const std::uint16_t port = unusedPort(); // nothing listens: each connect is refused
    const auto connection = makeConnection({{u"name"_s, u"retries"_s}, {u"port"_s, QString::number(port)}});
    RecordingObserver failures(QString(QKTelephonyConnectionConnectFailedNotification), connection.get());
    connection->buildConnection();
    // A refused connect on loopback fails within the call, so no event loop is needed here or in
    // the loop below.
    ASSERT_EQ(failures.seen().size(), 1);

    // Waits between attempts, in seconds. Ten waits add up to 20 s of scheduler time and lead to
    // eleven failures, counting the first attempt.
    const double delays[] = {0.25, 0.25, 0.5, 0.5, 0.5, 2, 2, 2, 2, 10};
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        // Stops just short of the delay to show that the attempt does not come early; the
        // remaining 0.01 s then triggers it.
        scheduler.advance(delays[i] - 0.01);
        EXPECT_EQ(failures.seen().size(), static_cast<qsizetype>(i) + 1) << "attempt " << i + 2 << " came early";
        scheduler.advance(0.01);
        EXPECT_EQ(failures.seen().size(), static_cast<qsizetype>(i) + 2) << "attempt " << i + 2 << " did not come";
    }

    // The system answers now: the next attempt succeeds, and after it a failure waits 0.25 s again.
    {
        LinePBX late(port);
        ASSERT_TRUE(late.isListening());
        // The wait after the last listed one is 10 s again, so this advance reaches the next
        // attempt.
        scheduler.advance(10);
        EXPECT_TRUE(connection->isConnected());
        // Disconnected by hand before the PBX goes out of scope; otherwise its closing would start
        // a reconnect and disturb the counts below.
        connection->disconnect();
    }
    const qsizetype failed = failures.seen().size();
    // The port is free again, so this connect is refused. It is a first failure: nothing at 0.24
    // s, a retry at 0.25 s, instead of the 10 s reached before.
    connection->connectTelephonyConnection();
    EXPECT_EQ(failures.seen().size(), failed + 1);
    scheduler.advance(0.24);
    EXPECT_EQ(failures.seen().size(), failed + 1);
    scheduler.advance(0.01);
    EXPECT_EQ(failures.seen().size(), failed + 2);
}

// Fills the listen queue of `holder` so that the next handshake to it gets no answer.
bool fillListenQueue(const PortHolder& holder, std::vector<UniqueDescriptor>& clients)
{
    // The length of the queue is up to the kernel, so clients are added until one gets no answer,
    // with 16 as the limit.
    for (int i = 0; i < 16; ++i) {
        // Non-blocking, so that connect returns at once and the wait for the handshake is left to
        // poll.
        UniqueDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(holder.port());
        // EINPROGRESS is the normal answer of a non-blocking connect; other errors end the
        // attempt.
        if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
            return false;
        pollfd watched{client.get(), POLLOUT, 0};
        // A socket becomes writable when its handshake is done. No event within 200 ms means that
        // the queue is full.
        const bool answered = ::poll(&watched, 1, 200) > 0;
        // Stored before the result is looked at: closing a client could free its place in the
        // queue, so the caller has to keep the vector for as long as the queue must stay full.
        clients.push_back(std::move(client));
        if (!answered)
            return true;
    }
    // All 16 clients were answered, so the queue cannot be filled and the caller skips its test.
    return false;
}

TEST_F(IPConnectionTest, AHandshakeThatNeverCompletesTimesOutAfterFiveSeconds)
{
    PortHolder silent(0, true);
    std::vector<UniqueDescriptor> queued;
    // Without a full queue the handshake would complete and there would be no timeout to observe.
    if (!fillListenQueue(silent, queued))
        GTEST_SKIP() << "the listen queue of a loopback socket does not fill here";

    const auto connection = makeConnection({{u"name"_s, u"silent"_s}, {u"port"_s, QString::number(silent.port())}});
    // Written by the wait function through a reference, and checked afterwards against the limit
    // the connection asked for.
    long requestedLimit = 0;
    // Waits as the connection asks, but does not let the five seconds pass for real.
    connection->setConnectWait([&](int fd, long seconds) {
        requestedLimit = seconds;
        pollfd watched{fd, POLLOUT, 0};
        // A poll without waiting returns 0 for the unanswered handshake, which the connection
        // takes as its time having run out.
        return ::poll(&watched, 1, 0);
    });
    RecordingObserver failures(QString(QKTelephonyConnectionConnectFailedNotification), connection.get());
    CapturedStderr log;
    connection->buildConnection();

    EXPECT_EQ(requestedLimit, 5);
    EXPECT_EQ(stateOf(*connection), kFailed);
    // A timeout counts as a connect failure like a refused connect, and is reported once.
    EXPECT_EQ(failures.seen().size(), 1);
    EXPECT_EQ(
        log.linesContaining(u"(silent) connection to 127.0.0.1:%1: timeout after 5 seconds. Will reset connection."_s.arg(silent.port()))
            .size(),
        1)
        << log.text().toStdString();
}

// Non-ASCII and missing names give no failure notification and no retry but one alert. An empty
// name gets as far as the lookup, fails there, and is retried without an alert.
TEST_F(IPConnectionTest, AServerNameThatIsNotPlainAsciiOrMissingNeedsNewSettingsAndIsNotRetried)
{
    const struct {
        const char* what;
        Value server;
        bool retried;
        QString line;
    } cases[] = {
        {"non-ASCII", u"pbx-m\u00fcnchen.example"_s, false,
         u"(%1) the server name pbx-m\u00fcnchen.example contains non-valid (=non-ASCII) characters - will not attempt to "
         u"connect. Please review the configuration."_s},
        {"missing", Value(), false, u"(%1) the server name (null) contains non-valid (=non-ASCII) characters"_s},
        {"empty", u""_s, true, u"(%1) gethostbyname() failed - will not attempt to connect. Please review the configuration."_s},
    };
    const auto alerts = std::make_shared<RecordingAlerts>();
    // The alerts are shared by all connections, so they are put back at the end to keep them out
    // of later tests.
    QKTelephonyConnection::setAlerts(alerts);
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.what);
        Dictionary changes{{u"name"_s, name}};
        changes.insert(u"server"_s, c.server);
        // The recorder keeps the alerts of earlier cases, so each case compares with the count
        // before it.
        const qsizetype alertsBefore = alerts->shown().size();
        const auto connection = makeConnection(changes);
        RecordingObserver failures(QString(QKTelephonyConnectionConnectFailedNotification), connection.get());
        // Taken after the connection is made and as a difference, because the retry of another
        // case or work scheduled at creation may be pending too.
        const std::size_t pendingBefore = scheduler.pendingCount();
        CapturedStderr log;
        connection->connectTelephonyConnection();

        EXPECT_EQ(stateOf(*connection), kFailed) << c.what;
        EXPECT_EQ(failures.seen().size(), c.retried ? 1 : 0) << c.what;
        // A retry is one more pending entry in the scheduler. For a name that needs new settings
        // nothing may be left there.
        EXPECT_EQ(scheduler.pendingCount(), pendingBefore + (c.retried ? 1 : 0)) << c.what;
        EXPECT_EQ(log.linesContaining(c.line.arg(name)).size(), 1) << c.what << log.text().toStdString();
        // Only new settings can help: the user is told so.
        EXPECT_EQ(alerts->shown().size(), alertsBefore + (c.retried ? 0 : 1)) << c.what;
        EXPECT_EQ(pbx.accepted(), 0);
    }
    QKTelephonyConnection::setAlerts(nullptr);
}

// Each guard has to return before anything is touched: state, call state, retry schedule and
// socket stay as they were.
TEST_F(IPConnectionTest, DeclinesAConnectThatDoesNotApplyWithOneLineAndNoChange)
{
    ScopedDefaults traces({{u"TraceTelephonyConnections"_s, true}});
    const struct {
        const char* what;
        std::function<void(QKTelephonyIPConnection&)> prepare;
        QString line;
    } cases[] = {
        {"asleep", [&](QKTelephonyIPConnection&) { manager->awake = false; }, u"(asleep) - system is not awake, will not connect"_s},
        {"inactive", [](QKTelephonyIPConnection& c) { c.setIsActive(false); },
         u"(inactive) - connection is not active, will not connect"_s},
        {"connected", [](QKTelephonyIPConnection& c) { c.buildConnection(); },
         u"(connected) - connection is already connected, will not reconnect"_s},
        {"connecting", [](QKTelephonyIPConnection& c) { c.setConnectionStateToStateWithName(u"QKTelephonyConnectionStateConnecting"_s); },
         u"(connecting) - connection is already connecting, will not connect a second time"_s},
    };
    for (const auto& c : cases) {
        // The first case puts the system to sleep, which would otherwise hide the guards that the
        // later cases are about.
        manager->awake = true;
        const QString name = QString::fromLatin1(c.what);
        const auto connection = makeConnection({{u"name"_s, name}});
        c.prepare(*connection);
        // These values are taken after the preparation, which may itself connect or change the
        // state, so the checks below see just the declined call.
        const QString state = stateOf(*connection);
        const int accepted = pbx.accepted();
        const std::size_t pending = scheduler.pendingCount();
        seen->clear();
        CapturedStderr log;
        connection->connectTelephonyConnection();

        EXPECT_EQ(log.linesContaining(c.line).size(), 1) << c.what << log.text().toStdString();
        EXPECT_EQ(stateOf(*connection), state) << c.what;
        // No observer is set up here, so the list shows what the delegate was told.
        EXPECT_TRUE(seen->isEmpty()) << c.what; // not even the call state is set
        EXPECT_EQ(scheduler.pendingCount(), pending) << c.what;
        EXPECT_EQ(pbx.accepted(), accepted) << c.what;
    }
}

// Walks one connection through two sleeps, first while it waits for a retry and then while it is
// connected.
TEST_F(IPConnectionTest, SleepDisconnectsAndWakeReconnectsWithTheFailureCountReset)
{
    const std::uint16_t port = unusedPort();
    const auto connection = makeConnection({{u"name"_s, u"sleeper"_s}, {u"port"_s, QString::number(port)}});
    RecordingObserver failures(QString(QKTelephonyConnectionConnectFailedNotification), connection.get());
    RecordingObserver closings(QString(QKConnectionDidCloseNotification), connection.get());
    connection->buildConnection();
    scheduler.advance(0.25);
    scheduler.advance(0.25); // three failures in a row: the next attempt waits 0.5 s
    ASSERT_EQ(failures.seen().size(), 3);

    connection->systemWillSleep();
    EXPECT_EQ(stateOf(*connection), kIdle);
    // The close is reported although there was no link, just a wait for the next attempt.
    EXPECT_EQ(closings.seen().size(), 1);

    // Awake, the system still does not answer: a first failure again, retried after 0.25 s.
    connection->systemWokeUp();
    // Waking connects within the call and not through the scheduler: the fourth failure is there
    // before time moves.
    EXPECT_EQ(failures.seen().size(), 4);
    // With the count kept, the next wait would be 0.5 s. A fifth failure after 0.25 s shows that
    // it started anew.
    scheduler.advance(0.25);
    EXPECT_EQ(failures.seen().size(), 5);

    // Asleep again while connected; awake, it connects at once.
    LinePBX late(port);
    // More than enough for the pending retry, whatever its delay is by now.
    scheduler.advance(10);
    ASSERT_TRUE(connection->isConnected());
    connection->systemWillSleep();
    EXPECT_EQ(stateOf(*connection), kIdle);
    // The PBX has to see the old link end first, so that the second accepted link below is clearly
    // a new one.
    ASSERT_TRUE(waitUntil([&] { return !late.hasClient(); }));
    connection->systemWokeUp();
    EXPECT_TRUE(connection->isConnected());
    // One link from the retry and one from waking up.
    EXPECT_TRUE(waitUntil([&] { return late.accepted() == 2; }));

    // Nothing to do for a connection that holds a link, or an inactive one.
    connection->systemWokeUp();
    // An inactive connection is still disconnected by sleep, but waking does not bring it back.
    connection->setIsActive(false);
    connection->systemWillSleep();
    connection->systemWokeUp();
    EXPECT_EQ(stateOf(*connection), kIdle);
    // A short real wait gives an unwanted connect the time to show up at the PBX.
    EXPECT_FALSE(waitUntil([&] { return late.accepted() > 2; }, 0.2));
}

// The port text is read as a number up to the first letter. The socket takes its low 16 bits,
// while the service ID keeps the full number: 105536 connects to port 40000 but is shown as
// 105536.
TEST_F(IPConnectionTest, ReportsItsServiceAndItsLocalPortAsTheSocketStoresIt)
{
    const struct {
        const char* what;
        QString port;
        QString serviceID;
    } cases[] = {
        {"plain", QString::number(pbx.port()), u"127.0.0.1:%1"_s.arg(pbx.port())},
        {"letters after the number", QString::number(pbx.port()) + u"abc"_s, u"127.0.0.1:%1"_s.arg(pbx.port())},
        {"beyond 65535", QString::number(pbx.port() + 65536), u"127.0.0.1:%1"_s.arg(pbx.port() + 65536)},
    };
    for (const auto& c : cases) {
        const auto connection = makeConnection({{u"name"_s, QString::fromLatin1(c.what)}, {u"port"_s, c.port}});
        connection->buildConnection();
        ASSERT_TRUE(connection->isConnected()) << c.what;
        EXPECT_EQ(connection->serviceID(), c.serviceID) << c.what;
        ASSERT_TRUE(waitUntil([&] { return pbx.hasClient() && connection->loggedIn(); })) << c.what;
        // The port stays in network byte order. On a little-endian machine 40000, or 0x9C40, is
        // reported as 0x409C, which is 16540, so a caller must convert it before showing it.
        EXPECT_EQ(connection->localPort(), static_cast<std::int32_t>(htons(pbx.clientPort()))) << c.what;
        // The address is four raw bytes in network order. The length is given because the zero
        // bytes would otherwise end the text early.
        EXPECT_EQ(connection->localAddress(), QByteArray("\x7f\x00\x00\x01", 4)) << c.what;
        connection->disconnect();
    }
}

TEST_F(IPConnectionTest, ADisconnectFromInsideTheReadHookLeavesNothingBehind)
{
    const auto connection = makeConnection({{u"name"_s, u"bye"_s}});
    RecordingObserver observer(QString(), connection.get(), seen);
    connectAndLogIn(*connection);
    seen->clear();
    // Both lines go out in one send, so the RING can already be in the read buffer when BYE causes
    // the disconnect.
    pbx.send("BYE\r\nRING 201 +4930123 201");
    ASSERT_TRUE(waitUntil([&] { return !connection->isConnected(); }));
    EXPECT_EQ(stateOf(*connection), kIdle);
    // The rest of the buffer must not be worked through after the disconnect, or a call event
    // would arrive on a closed connection.
    EXPECT_FALSE(namesOf(*seen).contains(QString(QKDeliveredEventNotification)));
    // One close here, against two when the peer closes, because the disconnect comes from this
    // side.
    EXPECT_EQ(namesOf(*seen).count(QString(QKConnectionDidCloseNotification)), 1);
    ASSERT_TRUE(waitUntil([&] { return !pbx.hasClient(); }));
    // A later write finds no link and builds one.
    connection->writeString(u"HANGUP\r\n"_s);
    EXPECT_TRUE(connection->isConnected());
}

// Compares the live settings with the edited ones. A reconnect is asked for when the server or
// port differs or is missing, and the comparison is exact: PBX and pbx count as different.
TEST_F(IPConnectionTest, AskedForAReconnectWhenTheEditedServerOrPortDiffer)
{
    const Dictionary live{{u"server"_s, u"pbx"_s}, {u"port"_s, u"5060"_s}};
    const struct {
        const char* what;
        Dictionary edited;
        bool reconnect;
    } cases[] = {
        {"same", live, false},
        {"other server", {{u"server"_s, u"pbx2"_s}, {u"port"_s, u"5060"_s}}, true},
        {"server in other letter case", {{u"server"_s, u"PBX"_s}, {u"port"_s, u"5060"_s}}, true},
        {"other port", {{u"server"_s, u"pbx"_s}, {u"port"_s, u"5061"_s}}, true},
        {"port missing", {{u"server"_s, u"pbx"_s}}, true},
        {"server missing", {{u"port"_s, u"5060"_s}}, true},
    };
    for (const auto& c : cases) {
        Dictionary settings = live;
        // The edited settings have no name, and the first case still needs no reconnect, so a
        // difference in the name does not matter.
        settings.insert(u"name"_s, QString::fromLatin1(c.what));
        const auto connection = makeConnection(settings);
        // The display configuration is brought up to date first and then overwritten with the
        // edited values.
        connection->updateDisplayConfiguration();
        connection->displayConfiguration()->setDictionary(c.edited);
        EXPECT_EQ(connection->needsReconnectForChangedConfiguration(), c.reconnect) << c.what;
    }
    // Nothing has been edited here, yet a server that is missing in the live settings already asks
    // for a reconnect.
    const auto neither = makeConnection({{u"name"_s, u"neither"_s}, {u"server"_s, Value()}});
    neither->updateDisplayConfiguration();
    EXPECT_TRUE(neither->needsReconnectForChangedConfiguration());
}

} // namespace
