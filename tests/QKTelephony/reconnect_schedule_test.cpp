// When connections connect, how they back off after failures, when they stop, and how
// changed settings reach the application. Delayed attempts run on a manual scheduler.

#include "telephony_test_support.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyNotifications.h"

#include "recording_alerts.h"

#include "core/scheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;

namespace {

// Takes connections through failures, successes, deactivation and changed settings, and checks
// when the next attempt comes due. The Schedule fixture makes a connection whose connects end as
// the setting testOutcome says and gives it a ManualScheduler. Its tests start with
// buildConnection(), move time on with advance(), then read the failure times, the success count
// and the number of pending attempts, so no test waits for real delays. The tests at the end use
// real threads instead: one hands new settings from a worker to the main thread, another reads
// snapshots while the settings are replaced.
TEST(ReconnectDelay, GrowsWithTheFailuresInARow)
{
    // Mostly the edges of each step: failures 1 to 2 wait 0.25 s, 3 to 5 wait 0.5 s, 6 to 9 wait 2
    // s, 10 to 14 wait 10 s, 15 to 18 wait 60 s. From 19 on the delay stays at 300 s, which the
    // entry for 1000 confirms.
    const std::pair<std::int64_t, double> table[] = {{1, 0.25},  {2, 0.25},  {3, 0.5},   {5, 0.5},    {6, 2.0},    {9, 2.0},     {10, 10.0},
                                                     {14, 10.0}, {15, 60.0}, {18, 60.0}, {19, 300.0}, {20, 300.0}, {1000, 300.0}};
    for (const auto& [failures, delay] : table)
        EXPECT_EQ(QKTelephonyConnection::reconnectDelayForFailureCount(failures), delay) << failures << " failures";
}

// A connection of the test plug-in whose connects end as `outcome` says, with its
// delayed attempts on a manual scheduler, its failures timed as they are posted.
class Schedule : public testing::Test {
protected:
    // Only prepares the connection; the test starts it with buildConnection(). Calling it again
    // replaces the connection and both observer tokens, while failureTimes and successes carry on.
    std::shared_ptr<QKTelephonyConnection> connect(const QString& outcome, const Dictionary& changes = {})
    {
        Dictionary settings = changes;
        // The outcome reaches the plug-in as an ordinary setting, so setOutcome() can change it
        // between attempts.
        settings.insert(u"testOutcome"_s, outcome);
        connection = makeConnection(testLinePlugin(), testLineSettings(settings));
        // Has to come before the first attempt, or its retry would not be queued on the manual
        // clock.
        connection->setScheduler(&scheduler);
        // Observes this connection only. The time is read from the manual scheduler, so the
        // difference between two entries is the delay that was applied.
        failureToken = NotificationCenter::defaultCenter().addObserver(
            QKTelephonyConnectionConnectFailedNotification, connection.get(),
            [this](const Notification&) { failureTimes.append(scheduler.now().secondsSinceReferenceDate); });
        successToken = NotificationCenter::defaultCenter().addObserver(QKTelephonyConnectionConnectedSuccessfullyNotification,
                                                                       connection.get(), [this](const Notification&) { ++successes; });
        return connection;
    }

    // Changes the live settings, so an attempt that is already queued ends in the new way when it
    // comes due.
    void setOutcome(const QString& outcome) { connection->configuration()->setValue(u"testOutcome"_s, outcome); }

    // Several tests look for trace lines in the log, so the trace default is on for the whole
    // test.
    ScopedDefaults traces{{{u"TraceTelephonyConnections"_s, true}}};
    // Declared before the connection and so destroyed after it, because the connection is given a
    // pointer to it.
    ManualScheduler scheduler;
    std::shared_ptr<QKTelephonyConnection> connection;
    QList<double> failureTimes;
    int successes = 0;
    // The tokens come last and are therefore destroyed first, while the list, the counter and the
    // connection their observers use still exist.
    ObserverToken failureToken;
    ObserverToken successToken;
};

TEST_F(Schedule, RepeatedFailuresBackOffAlongTheDelayTable)
{
    connect(u"fail"_s);
    connection->buildConnection();
    // The first attempt runs and fails inside buildConnection(), without any time passing.
    ASSERT_EQ(failureTimes.size(), 1);
    EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateFailed"_s);

    // Entry n, counted from 1, is the wait after failure n. The 21 entries follow the delay table
    // through failure 21, so the loop ends with 22 failures.
    const double expected[] = {0.25, 0.25, 0.5, 0.5, 0.5, 2, 2, 2, 2, 10, 10, 10, 10, 10, 60, 60, 60, 60, 300, 300, 300};
    for (double delay : expected) {
        const qsizetype before = failureTimes.size();
        // Stops just short of the delay and then covers the rest: for 300 s, nothing may happen in
        // the first 299.7 s and the attempt must come in the last 0.3 s.
        scheduler.advance(delay * 0.999);
        EXPECT_EQ(failureTimes.size(), before) << "attempt came early after failure " << before;
        scheduler.advance(delay * 0.001);
        ASSERT_EQ(failureTimes.size(), before + 1) << "no attempt " << delay << " s after failure " << before;
        EXPECT_DOUBLE_EQ(failureTimes.constLast() - failureTimes.at(before - 1), delay) << "after failure " << before;
    }
    // The last failure queued one further attempt: the cycle does not give up, and no extra
    // attempts have piled up.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST_F(Schedule, ASuccessStartsTheCountAgain)
{
    connect(u"fail"_s);
    connection->buildConnection();
    // One advance also runs attempts that are queued while it is under way: they come at 0.25, 0.5
    // and 1.0 s.
    scheduler.advance(0.25 + 0.25 + 0.5); // failures 2, 3 and 4
    ASSERT_EQ(failureTimes.size(), 4);

    setOutcome(u"succeed"_s);
    // After four failures in a row the wait is 0.5 s, so this is just enough to reach the attempt
    // that succeeds.
    scheduler.advance(0.5);
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(connection->isConnected());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    setOutcome(u"fail"_s);
    connection->disconnect();
    connection->buildConnection();
    ASSERT_EQ(failureTimes.size(), 5);
    // Had the count gone on, this would be the fifth failure in a row with a wait of 0.5 s. An
    // attempt after 0.25 s shows that it began again at one.
    scheduler.advance(0.25);
    ASSERT_EQ(failureTimes.size(), 6);
    EXPECT_DOUBLE_EQ(failureTimes.at(5) - failureTimes.at(4), 0.25);
}

TEST_F(Schedule, AFailureOfAnInactiveConnectionEndsTheCycleSilently)
{
    connect(u"fail"_s);
    connection->buildConnection();
    scheduler.advance(0.25); // two failures in a row
    ASSERT_EQ(failureTimes.size(), 2);

    {
        // With an empty list in this default the connection counts as inactive until the block
        // ends; its own settings are not touched.
        ScopedDefaults inactive({{u"ActiveConnections"_s, Array{}}});
        CapturedStderr log;
        // The plug-in reports a failure that ended while the connection was deactivated.
        connection->setConnectionStateToStateWithName(u"QKTelephonyConnectionStateConnecting"_s);
        connection->connectionFailed();
        EXPECT_EQ(log.linesContaining(u"(Test line) connection has been deactivated in the meantime - reconnect "
                                      u"attempts will not be made"_s)
                      .size(),
                  1)
            << log.text().toStdString();
        // Neither a failure notification nor a retry comes from the reported failure; the log line
        // is its only trace.
        EXPECT_EQ(failureTimes.size(), 2);
        scheduler.advance(1000); // the attempt scheduled before: the plug-in declines it
        EXPECT_EQ(failureTimes.size(), 2);
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    }

    // The count was reset: the next failure waits the shortest delay.
    connection->buildConnection();
    scheduler.advance(0.25);
    ASSERT_EQ(failureTimes.size(), 4);
    // Without the reset this would have been at least the third failure in a row, with a wait of
    // 0.5 s.
    EXPECT_DOUBLE_EQ(failureTimes.at(3) - failureTimes.at(2), 0.25);
}

TEST_F(Schedule, AFailureThatNeedsNewSettingsShowsOneAlertAtATimeAndStops)
{
    auto alerts = std::make_shared<RecordingAlerts>();
    // Set for the class, not for one connection, so the test has to set it back to null at its
    // end.
    QKTelephonyConnection::setAlerts(alerts);
    connect(u"refuse"_s);

    CapturedStderr log;
    connection->buildConnection();
    EXPECT_EQ(log.linesContaining(u"(Test line) connection fails with the current settings - reconnect attempts will "
                                  u"not be made. Please review the configuration."_s)
                  .size(),
              1)
        << log.text().toStdString();
    ASSERT_EQ(alerts->shown().size(), 1);
    const Alert& alert = alerts->shown().first().alert;
    EXPECT_EQ(alert.style, Alert::Style::Warning);
    EXPECT_EQ(alert.messageText, u"Test line: Connection failed"_s);
    EXPECT_EQ(alert.informativeText, u"Please check the error log and review your configuration."_s);
    EXPECT_EQ(alert.buttons, QStringList{u"Understood"_s}); // from the plug-in's own strings
    // This ending posts no connect-failed notification and queues nothing: the user is told by the
    // alert alone.
    EXPECT_TRUE(failureTimes.isEmpty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // Reported again while the alert is up: no second alert on top of it.
    connection->disconnect();
    connection->buildConnection();
    EXPECT_EQ(alerts->shown().size(), 1);

    // The argument is the position in shown(). Once the first alert is closed, the next refusal
    // may show another.
    alerts->dismiss(0);
    connection->disconnect();
    connection->buildConnection();
    EXPECT_EQ(alerts->shown().size(), 2);
    EXPECT_TRUE(failureTimes.isEmpty());

    // The reply of an alert whose connection is gone touches nothing.
    connection.reset();
    alerts->dismiss(1);
    QKTelephonyConnection::setAlerts(nullptr);
}

TEST_F(Schedule, AnAttemptThatComesDueAfterTheSettingsWereFoundWrongDoesNotConnect)
{
    connect(u"fail"_s);
    connection->buildConnection();
    ASSERT_EQ(scheduler.pendingCount(), 1u);
    // The attempt stays in the queue; the flag is looked at only when it comes due.
    connection->setRequiresConfigurationChange(true);

    CapturedStderr log;
    scheduler.advance(0.25);
    EXPECT_EQ(log.linesContaining(u"(Test line) Requires configuration change - will not reconnect"_s).size(), 1)
        << log.text().toStdString();
    // The flag is checked before the attempt is announced, so no attempt number is logged.
    EXPECT_EQ(log.linesContaining(u"delayed attempt"_s).size(), 0);
    EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateFailed"_s);
    EXPECT_EQ(failureTimes.size(), 1);
}

TEST_F(Schedule, ADelayedAttemptIsLoggedWithItsNumber)
{
    connect(u"fail"_s);
    connection->buildConnection();
    // The capture starts after the immediate first attempt. The retries at 0.25 and 0.5 s are
    // numbered 1 and 2, so that first attempt does not count as a delayed one.
    CapturedStderr log;
    scheduler.advance(0.25 + 0.25);
    EXPECT_EQ(log.linesContaining(u"(Test line) - delayed attempt #1"_s).size(), 1) << log.text().toStdString();
    EXPECT_EQ(log.linesContaining(u"(Test line) - delayed attempt #2"_s).size(), 1);
}

TEST_F(Schedule, AFaultOfThePlugInInADelayedAttemptIsCaughtAndLogged)
{
    connect(u"fail"_s);
    connection->buildConnection();
    // Changed after the first failure, so the exception is raised inside the scheduler's callback
    // and not inside buildConnection().
    setOutcome(u"raise"_s);
    CapturedStderr log;
    // Returning from here is part of the test: the exception must not pass through the scheduler
    // to its caller.
    scheduler.advance(0.25);
    EXPECT_EQ(log.linesContaining(u"Caught exception: TestLineException / the connect went wrong"_s).size(), 1) << log.text().toStdString();

    // The connection goes on working.
    setOutcome(u"succeed"_s);
    // Leaves whatever state the broken attempt ended in, since buildConnection() does nothing on a
    // connection that is still connecting.
    connection->disconnect();
    connection->buildConnection();
    EXPECT_TRUE(connection->isConnected());
}

TEST_F(Schedule, AnAttemptForARemovedConnectionNeitherKeepsItAliveNorReachesIt)
{
    connect(u"fail"_s);
    connection->buildConnection();
    ASSERT_EQ(scheduler.pendingCount(), 1u);
    // Watches the object's lifetime without extending it.
    const std::weak_ptr<QKTelephonyConnection> removed = connection;
    failureToken.reset();
    successToken.reset();
    connection.reset();
    // The attempt is still queued at this point, so the queue holds no owning reference to the
    // connection.
    EXPECT_TRUE(removed.expired());

    CapturedStderr log;
    // Goes well past the 0.25 s of the queued attempt: it leaves the queue and does nothing.
    scheduler.advance(1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(log.linesContaining(u"delayed attempt"_s).size(), 0);
}

TEST_F(Schedule, MissingMandatorySettingsAreNamedInCaseInsensitiveOrder)
{
    struct Case {
        // Changes to the test line's settings that make them incomplete: a null value or an empty
        // string stands for a missing setting.
        Dictionary removed;
        QString line;
    };
    // The second case mixes null and empty values, and its order tells the sorting apart: a
    // case-sensitive sort would put Zone before server. The wording also turns from "setting" to
    // "settings".
    const Case cases[] = {
        {{{u"server"_s, Value()}}, u"(Test line) cannot connect. Missing mandatory connection setting: server"_s},
        {{{u"server"_s, Value()}, {u"Zone"_s, Value()}, {u"username"_s, u""_s}},
         u"(Test line) cannot connect. Missing mandatory connection settings: server, username, Zone"_s},
    };
    for (const Case& c : cases) {
        connect(u"succeed"_s, c.removed);
        // A new capture for each case, so that lines of the case before are not counted.
        CapturedStderr log;
        connection->buildConnection();
        EXPECT_EQ(log.linesContaining(c.line).size(), 1) << log.text().toStdString();
        EXPECT_FALSE(connection->isConnecting() || connection->isConnected());
        EXPECT_EQ(successes, 0);
    }
}

TEST_F(Schedule, BuildingAnInactiveOrConnectingConnectionDoesNothing)
{
    // Two obstacles at once: the connection is inactive and has no server. If the settings were
    // checked first, a "cannot connect" line would give it away.
    connect(u"pending"_s, {{u"isActive"_s, false}, {u"server"_s, Value()}});
    CapturedStderr log;
    connection->buildConnection();
    EXPECT_EQ(log.linesContaining(u"(Test line) - building connection"_s).size(), 1) << log.text().toStdString();
    EXPECT_EQ(log.linesContaining(u"cannot connect"_s).size(), 0); // canConnect was not asked
    EXPECT_FALSE(connection->isConnecting());

    // Both obstacles are removed. The outcome "pending" then leaves the attempt open, so the
    // connection stays in the connecting state.
    connection->setIsActive(true);
    connection->configuration()->setValue(u"server"_s, u"pbx.example.org"_s);
    connection->buildConnection();
    EXPECT_TRUE(connection->isConnecting());
    auto manager = std::make_shared<CountingManager>();
    // Attached only after the first attempt, so its counter shows what the second call causes,
    // which must be nothing.
    connection->setManager(manager);
    connection->buildConnection(); // already connecting: no second attempt
    EXPECT_EQ(manager->updates, 0);
}

TEST(ConnectWithoutConnectionClass, LogsAndLeavesTheStateAlone)
{
    ScopedDefaults traces({{u"TraceTelephonyConnections"_s, true}});
    // Without a plug-in there is nothing to supply a connection class.
    const auto connection = makeConnection(nullptr, {{u"name"_s, u"Bare"_s}});
    ASSERT_TRUE(connection);
    CapturedStderr log;
    // Called directly, not through buildConnection(), so only the connecting step itself is
    // tested.
    connection->connectTelephonyConnection();
    EXPECT_EQ(log.linesContaining(u"(Bare) - missing connection class implementation, will not connect"_s).size(), 1)
        << log.text().toStdString();
    EXPECT_EQ(connection->connectionState()->className(), u"QKTelephonyConnectionStateIdle"_s);
}

// An application delegate that records where and with what it was called.
class RecordingApplicationDelegate : public QKTelephonyApplicationDelegate {
public:
    void updateDescriptionOfConnectionWithID(const std::optional<QString>& connectionID, const Dictionary& changes) override
    {
        // Compared with the thread of the application object, so the test program needs a
        // QCoreApplication.
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        receivedID = connectionID;
        received = changes;
        order.append(u"delegate"_s);
    }
    bool onMainThread = false;
    std::optional<QString> receivedID;
    Dictionary received;
    QStringList order; // touched by the worker only after the delegate ran
};

TEST(UpdateConfiguration, FromAWorkerThreadRunsOnTheMainThreadAndReturnsAfterIt)
{
    auto delegate = std::make_shared<RecordingApplicationDelegate>();
    // One delegate serves the whole application, so each test that sets it sets it back to null at
    // its end.
    QKTelephonyApplicationDelegate::setApplicationDelegate(delegate);
    const auto connection = makeConnection(testLinePlugin(), testLineSettings({{u"connectionID"_s, u"C-7"_s}}));
    ASSERT_TRUE(connection);
    const Dictionary changes{{u"server"_s, u"pbx.example.net"_s}};

    // Created before the worker starts, because the worker posts to it.
    QEventLoop loop;
    std::thread worker([&] {
        connection->updateConfigurationWith(changes);
        // Runs only once updateConfigurationWith() has returned, so its place after "delegate" in
        // the list shows that the call waits for the main thread.
        delegate->order.append(u"returned"_s);
        // Queued, so the quit is carried out on the thread of the loop and not on the worker.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The main thread must process events here; otherwise the worker would wait without end for
    // the delegate to be called.
    loop.exec();
    // What both threads wrote to the delegate is read only after the join.
    worker.join();

    EXPECT_TRUE(delegate->onMainThread);
    EXPECT_EQ(delegate->receivedID, std::optional<QString>(u"C-7"_s));
    EXPECT_EQ(delegate->received, changes);
    EXPECT_EQ(delegate->order, (QStringList{u"delegate"_s, u"returned"_s}));
    // Handing the changes on changes neither dictionary of the connection.
    EXPECT_EQ(connection->server(), Value(u"pbx.example.org"_s));
    QKTelephonyApplicationDelegate::setApplicationDelegate(nullptr);
}

TEST(UpdateConfiguration, OnTheMainThreadCallsTheDelegateAtOnce)
{
    auto delegate = std::make_shared<RecordingApplicationDelegate>();
    QKTelephonyApplicationDelegate::setApplicationDelegate(delegate);
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    connection->updateConfigurationWith({{u"port"_s, 5061}});
    // No event loop runs in this test, so a call that was merely queued would leave the list
    // empty.
    EXPECT_EQ(delegate->order, QStringList{u"delegate"_s});
    EXPECT_FALSE(delegate->receivedID); // the test line's settings have no connectionID
    QKTelephonyApplicationDelegate::setApplicationDelegate(nullptr);
}

TEST(ConfigurationSnapshot, IsSafeToReadWhileTheMainThreadReplacesTheSettings)
{
    const auto connection = makeConnection(testLinePlugin(), testLineSettings());
    ASSERT_TRUE(connection);
    std::atomic<bool> done = false;
    std::atomic<int> withServer = 0;
    std::thread reader([&] {
        // Each pass takes its own snapshot, and the shared pointer keeps that dictionary alive
        // while the main thread puts another in its place.
        while (!done)
            if (const auto snapshot = connection->configurationSnapshot(); snapshot && snapshot->contains(u"server"_s))
                ++withServer;
    });
    for (int i = 0; i < 2000; ++i) {
        // Both ways of changing the settings are used in turn: replacing the whole dictionary,
        // then changing a value inside the new one.
        connection->setConfiguration(MutableDictionary::create({{u"server"_s, QString::number(i)}}));
        connection->configuration()->setValue(u"port"_s, i);
    }
    done = true;
    reader.join();
    // Shows only that the reader met settings with a server; the test is mainly about both threads
    // getting through the loop undisturbed.
    EXPECT_GT(withServer.load(), 0);
}

} // namespace
