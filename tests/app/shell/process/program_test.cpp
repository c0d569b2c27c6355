// The program as a child process: what its fault and termination signals do, a second
// instance on the same session bus, and sleep and wake through logind's stand-in.

#include "files_below.h"
#include "running_program.h"
#include "tcp_test_line.h"
#include "shell/uncaught_exception.h"

#include "core/exception.h"
#include "shell_fixture.h"

#include "private_bus.h"
#include "system/session_bus_instances.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <QDirIterator>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace velmor::test {
namespace {

// No bus at all unless a case gives one: the program must not meet the machine's.
const QList<QPair<QByteArray, QByteArray>> kNoBuses{
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"},
    {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"},
};

// The child gets its path settings from this process's environment, and the lists given to
// RunningProgram change only bus addresses. So XDG_DATA_HOME is the same on both sides, and a file
// the program writes there can be checked, or removed, from the test.
QString callTrackerPointsFile()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Velmor/CallTrackerPoints.plist");
}

TEST(ProgramSignals, AFatalSignalIsLoggedWithTheStackAndEndsTheProcessByIt)
{
    // The trace setting belongs to the wait below: waitForLaunch searches the log for "launch
    // finished" and gives up after 20 seconds, or sooner if the child ends.
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, kNoBuses);
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    // The signal comes only after the launch. Directly after the fork the child may not even have
    // reached execv, and the signal would then end it without any of the program's own handling.
    ASSERT_TRUE(program.signal(SIGSEGV));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status);
    // Logging and then calling exit would not be enough: the parent must see a death by the signal
    // itself, so WIFSIGNALED is asserted before WTERMSIG, which has a meaning only in that case.
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    const QString log = program.logText();
    // SIGSEGV is 11 on Linux. The position found here is where the search for the stack starts, so
    // a mention of the program's name earlier in the log does not count as a stack frame.
    const qsizetype caught = log.indexOf(QStringLiteral("Caught SIG 11\n"));
    ASSERT_GE(caught, 0) << log.toStdString();
    EXPECT_TRUE(log.mid(caught).contains(QStringLiteral("Velmor"))) << "the stack follows: " << log.mid(caught).toStdString();
}

TEST(ProgramSignals, TerminationRunsTheQuitStepsAndExitsNormally)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, kNoBuses);
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    // The start-up check wrote the points; the quit steps must write them again.
    ASSERT_TRUE(waitUntil([] { return QFile::exists(callTrackerPointsFile()); }));
    // The removal has to succeed: a points file left over from the start-up would satisfy the
    // check at the end even if the quit steps wrote nothing.
    ASSERT_TRUE(QFile::remove(callTrackerPointsFile()));

    ASSERT_TRUE(program.signal(SIGTERM));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(QFile::exists(callTrackerPointsFile()));
    EXPECT_FALSE(program.logText().contains(QStringLiteral("QBasicTimer")))
        << "the windows go while the application object exists: " << program.logText().toStdString();
}

TEST(ProgramSignals, ABrokenPipeChangesNothing)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, kNoBuses);
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    ASSERT_TRUE(program.signal(SIGPIPE));
    // SIGPIPE ends a process by default, so half a second without an end shows that the program
    // handles or ignores it. The optional is tested for presence, not for its value: an exit with
    // status 0 would also fail here.
    EXPECT_FALSE(program.waitForEnd(0.5)) << "still running";
    ASSERT_TRUE(program.signal(SIGTERM));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// The program's own identity in this process, so that a second start is told apart.
class SecondInstanceTest : public ShellFixture {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private session bus: " << bus.failure().toStdString();
        writeFile(applicationsFolder() + QStringLiteral("/Velmor/Info.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>org.velmor.Velmor</string>"
                  "<key>NSHumanReadableShortName</key><string>Velmor</string></dict></plist>");
        Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + QStringLiteral("/Velmor")));
    }

    // The body of a destructor runs before the members go, so the private bus still exists while
    // the connections to it are closed.
    ~SecondInstanceTest() override
    {
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
    }

    // A start of this process on the test's bus: a connection of its own stands for the
    // process (the process's session bus may still be an earlier case's).
    bool initOnTheBus()
    {
        // The size is taken before the append, so the first start gets the name ending in 0 and
        // the second the one ending in 1. The names must differ: for a name it already knows,
        // connectToBus returns the existing connection, and the second start would not be a new
        // peer on the bus.
        connections.append(QStringLiteral("velmor-test-second-instance-%1").arg(connections.size()));
        // Each start gets a fresh controller, and the fixture lets go of the previous one. What a
        // test calls on the controller afterwards concerns the latest start only.
        controller = std::make_shared<AppController>();
        AppController::Platform platform;
        platform.application = &application;
        platform.alerts = alerts;
        platform.runningInstances = std::make_shared<SessionBusInstances>(QDBusConnection::connectToBus(bus.address(), connections.last()));
        return controller->init(services(), std::move(platform));
    }

    PrivateBus bus;
    QStringList connections;
};

TEST_F(SecondInstanceTest, ASecondStartAsksAndQuitEndsIt)
{
    RunningProgram first(
        {QStringLiteral("-TraceStartup"), QStringLiteral("YES")},
        {{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()}, {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"}});
    ASSERT_TRUE(first.waitForLaunch()) << first.logText().toStdString();

    // The answer 0 is the position of "Quit" among the panel's buttons, which the check of the
    // titles below confirms.
    alerts->answers = {0};
    EXPECT_FALSE(initOnTheBus());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.at(0).messageText, QStringLiteral("Velmor is already running"));
    EXPECT_EQ(alerts->shown.at(0).buttons.value(0), QStringLiteral("Quit"));
    EXPECT_EQ(application.terminations, 1);

    // The first instance must have ended, not just been told to: the bus frees a name when its
    // owner's connection closes. Waiting for the end makes the next start independent of how long
    // the quit steps take.
    ASSERT_TRUE(first.signal(SIGTERM));
    ASSERT_TRUE(first.waitForEnd());
    alerts->shown.clear();
    EXPECT_TRUE(initOnTheBus()) << "the name is free once the first instance has ended";
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// "Quit" at the panel of a copy that found another one running: that copy stored nothing
// of its own yet, so its quit writes nothing (the running copy's files stay as they are).
TEST_F(SecondInstanceTest, QuitAtThePanelWritesNothing)
{
    RunningProgram first(
        {QStringLiteral("-TraceStartup"), QStringLiteral("YES")},
        {{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()}, {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"}});
    ASSERT_TRUE(first.waitForLaunch()) << first.logText().toStdString();
    // A stopped process keeps its bus connection and therefore its name, so the second start still
    // finds it. The stop comes before the snapshot, or a late write of the first copy would look
    // like one of the second.
    ASSERT_TRUE(first.signal(SIGSTOP)) << "the running copy writes nothing while the second one runs";
    // The logs lie below XDG_STATE_HOME, which is left out, so log output does not count as a
    // change.
    const QStringList folders{qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME")};
    const auto before = filesBelow(folders);

    alerts->answers = {0};
    EXPECT_FALSE(initOnTheBus());
    EXPECT_EQ(application.terminations, 1);
    controller->applicationWillTerminate(); // as the application object runs it on terminate
    EXPECT_EQ(changedFiles(before, filesBelow(folders)), QStringList());

    // A stopped process acts on SIGTERM only once it is continued. Without SIGCONT first, the wait
    // for the end would run into its timeout.
    ASSERT_TRUE(first.signal(SIGCONT));
    ASSERT_TRUE(first.signal(SIGTERM));
    ASSERT_TRUE(first.waitForEnd());
}

// A line of the TCP test plug-in to a server of the test's own, the program's power
// messages from python3-dbusmock's logind.
class SleepAndWakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!logind.isRunning())
            GTEST_SKIP() << "python3-dbusmock's logind could not be started: " << logind.failure().toStdString();
        // Listening without a port number lets the system pick a free one. The settings file is
        // written with that port before the test body starts the program.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        storeTcpTestLine(server.serverPort());
    }

    // Each call takes the next pending link, so a second call returns the reconnection and not the
    // first socket. The sockets belong to the server and need no deletion here.
    QTcpSocket* acceptLogin() { return acceptTcpTestLineLogin(server); }

    // logind gives the inhibited actions as a colon-separated list, such as "shutdown:sleep",
    // hence the search within it. The mode matters too: a "delay" inhibitor postpones the sleep
    // for a limited time, while a "block" one would forbid it.
    bool programHoldsTheSleep()
    {
        for (const LogindMock::Inhibitor& inhibitor : logind.inhibitors())
            if (inhibitor.what.contains(QStringLiteral("sleep")) && inhibitor.mode == QStringLiteral("delay"))
                return true;
        return false;
    }

    LogindMock logind;
    QTcpServer server;
};

TEST_F(SleepAndWakeTest, LinesCloseBeforeSleepAndReconnectAfterWake)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES"), QStringLiteral("-TraceSleep"), QStringLiteral("YES")},
                           {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"},
                            {"DBUS_SYSTEM_BUS_ADDRESS", logind.busAddress().toUtf8()}});
    QTcpSocket* first = acceptLogin();
    ASSERT_TRUE(first) << program.logText().toStdString();
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return programHoldsTheSleep(); })) << "the delay inhibitor is taken at start";

    // logind sends PrepareForSleep with true before the sleep and with false after the wake. The
    // checks that follow poll one after another: they show that each state is reached, not which
    // was reached first.
    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    EXPECT_TRUE(waitUntil([&] { return first->state() == QAbstractSocket::UnconnectedState; })) << "the line closes before the sleep";
    EXPECT_TRUE(program.waitForLog(QStringLiteral("system will sleep")));
    EXPECT_TRUE(waitUntil([&] { return !programHoldsTheSleep(); })) << "the inhibitor is released after the steps";

    ASSERT_TRUE(logind.emitPrepareForSleep(false));
    EXPECT_TRUE(program.waitForLog(QStringLiteral("system woke up")));
    EXPECT_TRUE(acceptLogin()) << "the line connects again after the wake";
    EXPECT_TRUE(waitUntil([&] { return programHoldsTheSleep(); })) << "the inhibitor is taken again";

    ASSERT_TRUE(program.signal(SIGTERM));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(UncaughtException, OnAnotherThreadItIsLoggedBeforeTheProcessEnds)
{
    const QString logPath = qEnvironmentVariable("HOME") + QStringLiteral("/uncaught.log");
    // The exception has to end a whole process, so it is raised in a forked copy, and the test
    // process survives to look at the result.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        // Installed after the fork, the logging changes the child only and leaves the test
        // process's own handling alone.
        installUncaughtExceptionLogging();
        // An exception that leaves a thread's function calls std::terminate, so join does not
        // return. Should the thread end normally after all, the child leaves with status 0, which
        // the parent's check for SIGABRT rejects.
        std::thread([] { raise(QStringLiteral("LineException"), QStringLiteral("the line went away")); }).join();
        ::_exit(0);
    }
    int status = 0;
    // This wait blocks until the child has ended, so the log is complete when it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    const QString log = QString::fromUtf8(readFile(logPath));
    EXPECT_TRUE(log.contains(QStringLiteral("uncaughtExceptionHandler() Caught LineException: the line went away"))) << log.toStdString();
}

} // namespace
} // namespace velmor::test
