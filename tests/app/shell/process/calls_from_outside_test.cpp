// Calls placed and ended from outside the running program: its commands on the session
// bus called with gdbus, and a second start that brings a URL, with a line of the TCP test
// plug-in whose server sees what the program dials.

#include "files_below.h"
#include "running_program.h"
#include "tcp_test_line.h"

#include "private_bus.h"
#include "qt_printers.h"

#include "core/bundle.h"
#include "core/value.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::test {
namespace {

class CallsFromOutsideTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private session bus: " << bus.failure().toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
            GTEST_SKIP() << "gdbus is not installed (libglib2.0-bin)";
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Own number +4930123456.
        storeTcpTestLine(server.serverPort(), QStringLiteral("<key>countryCode</key><string>49</string>"
                                                             "<key>areaCode</key><string>30</string>"
                                                             "<key>companyCode</key><string>1234</string>"
                                                             "<key>deviceCode</key><string>56</string>"));
    }

    QList<QPair<QByteArray, QByteArray>> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()},
                {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"}};
    }

    // gdbus's answer to one method of the program's interface; std::nullopt on failure.
    std::optional<QString> gdbusCall(const QString& method, const QStringList& arguments = {}) const
    {
        QProcess gdbus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        gdbus.setProcessEnvironment(env);
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                QStringLiteral("org.velmor.Velmor"), QStringLiteral("--object-path"), QStringLiteral("/org/velmor/Velmor"),
                                QStringLiteral("--method"), QStringLiteral("org.velmor.Velmor.Calls.") + method} +
                        arguments);
        if (!gdbus.waitForFinished(10000) || gdbus.exitStatus() != QProcess::NormalExit || gdbus.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }

    // The next line the program sends on the test line.
    static QString nextLine(QTcpSocket* socket)
    {
        if (!waitUntil([&] { return socket->canReadLine(); }, 10))
            return QString();
        return QString::fromUtf8(socket->readLine()).trimmed();
    }

    PrivateBus bus;
    QTcpServer server;
};

TEST_F(CallsFromOutsideTest, BusCommandsAndASecondStartReachTheLine)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, environment());
    QTcpSocket* line = acceptTcpTestLineLogin(server);
    ASSERT_TRUE(line) << program.logText().toStdString();
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    nextLine(line); // MONITOR

    const QString version = Bundle::bundleWithPath(QStringLiteral(VELMOR_PROGRAM_BUNDLE))
                                ->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))
                                .stringValue()
                                .value_or(QString());
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(gdbusCall(QStringLiteral("GetVersion")), QStringLiteral("('%1',)").arg(version));
    EXPECT_EQ(gdbusCall(QStringLiteral("GetLastCallersNumber")), QStringLiteral("('',)"));

    ASSERT_TRUE(gdbusCall(QStringLiteral("MakeCall"), {QStringLiteral("+49 30  999")}));
    // The dial window makes each inner white-space character one blank; runs stay runs.
    EXPECT_EQ(nextLine(line), QStringLiteral("DIAL +49 30  999"));
    ASSERT_TRUE(gdbusCall(QStringLiteral("HangUp")));
    EXPECT_EQ(nextLine(line), QStringLiteral("HANGUP"));

    line->write("RING +4930123456 +4930777 +4930123456\r\n");
    EXPECT_TRUE(waitUntil([&] { return gdbusCall(QStringLiteral("GetLastCallersNumber")) == u"('+4930777',)"; }));
    // The ringing call ends, so the line is free for the next call placed from outside.
    line->write("CLEAR +4930123456\r\n");

    // The interface describes itself.
    QProcess introspect;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    introspect.setProcessEnvironment(env);
    introspect.start(QStringLiteral("gdbus"),
                     {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                      QStringLiteral("org.velmor.Velmor"), QStringLiteral("--object-path"), QStringLiteral("/org/velmor/Velmor")});
    ASSERT_TRUE(introspect.waitForFinished(10000));
    const QString description = QString::fromUtf8(introspect.readAllStandardOutput());
    EXPECT_TRUE(description.contains(QStringLiteral("MakeCall(in  s ToDestination)"))) << description.toStdString();

    // A second start with a URL hands it over and ends at once.
    RunningProgram second({QStringLiteral("tel:+49301234")}, environment());
    const std::optional<int> status = second.waitForEnd();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(nextLine(line), QStringLiteral("DIAL +49301234"));

    ASSERT_TRUE(program.signal(SIGTERM));
    program.waitForEnd();
}

// A link clicked while the program does not run: the program starts with it, and the
// number waits until the line has logged in.
TEST_F(CallsFromOutsideTest, AColdStartWithALinkDialsOnceTheLineIsUp)
{
    RunningProgram program({QStringLiteral("tel:+49301234"), QStringLiteral("-TraceStartup"), QStringLiteral("YES"),
                            QStringLiteral("-TraceOutboundCalls"), QStringLiteral("YES")},
                           environment());
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 20)) << program.logText().toStdString();
    QTcpSocket* line = server.nextPendingConnection();
    // The line is still logging in while the program has launched and holds the number.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("waiting for the default connection to dial +49301234")))
        << program.logText().toStdString();
    line->write("HELLO test\r\n");
    ASSERT_TRUE(waitUntil([&] { return line->canReadLine(); }));
    EXPECT_EQ(QString::fromUtf8(line->readLine()).trimmed(), QStringLiteral("LOGIN alice")) << "nothing dialled before";
    line->write("LOGIN OK\r\n");
    const auto nextRequest = [&] {
        QString request = nextLine(line);
        while (request.startsWith(u"MONITOR"))
            request = nextLine(line);
        return request;
    };
    EXPECT_EQ(nextRequest(), QStringLiteral("DIAL +49301234"));
    // Dialled once: the next request on the line is the hang-up asked for now.
    ASSERT_TRUE(gdbusCall(QStringLiteral("HangUp")));
    EXPECT_EQ(nextRequest(), QStringLiteral("HANGUP"));

    ASSERT_TRUE(program.signal(SIGTERM));
    program.waitForEnd();
}

// A second start without arguments brings the running copy's dial window back and ends.
TEST_F(CallsFromOutsideTest, ASecondStartShowsTheRunningCopyAndEnds)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, environment());
    ASSERT_TRUE(acceptTcpTestLineLogin(server)) << program.logText().toStdString();
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();

    RunningProgram second({}, environment());
    const std::optional<int> status = second.waitForEnd();
    ASSERT_TRUE(status && WIFEXITED(*status)) << second.logText().toStdString();
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(program.waitForLog(QStringLiteral(" showDialWindow]"))) << program.logText().toStdString();

    ASSERT_TRUE(program.signal(SIGTERM));
    program.waitForEnd();
}

// A copy runs but cannot be reached (here: the test holds the name): a second start asks
// at its panel. A termination request there ends it at once, and it has written nothing:
// not the settings, not the call points, and no log file of the other copy went.
TEST_F(CallsFromOutsideTest, ATerminationAtTheSecondCopysPanelEndsItAndWritesNothing)
{
    {
        // A run of the program leaves its files, and a log file of a copy that still runs
        // (this test process's own identifier stands for it).
        RunningProgram earlier({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, environment());
        ASSERT_TRUE(acceptTcpTestLineLogin(server)) << earlier.logText().toStdString();
        ASSERT_TRUE(earlier.waitForLaunch()) << earlier.logText().toStdString();
        ASSERT_TRUE(earlier.signal(SIGTERM));
        ASSERT_TRUE(earlier.waitForEnd());
    }
    const QString logs = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Velmor/Logs");
    const QString runningCopysLog = logs + QStringLiteral("/Velmor.20200101-0000.%1.log").arg(::getpid());
    writeFile(runningCopysLog, "the running copy's log\n");
    const timespec old[2] = {{1577836800, 0}, {1577836800, 0}}; // 2020: older than any limit
    ::utimensat(AT_FDCWD, QFile::encodeName(runningCopysLog).constData(), old, 0);

    QDBusConnection holder = QDBusConnection::connectToBus(bus.address(), QStringLiteral("velmor-test-name-holder"));
    ASSERT_TRUE(holder.isConnected());
    ASSERT_TRUE(holder.registerService(QStringLiteral("org.velmor.Velmor")));
    const QStringList folders{qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME")};
    const auto before = filesBelow(folders);
    ASSERT_FALSE(before.isEmpty());

    RunningProgram second(
        {QStringLiteral("-TraceStartup"), QStringLiteral("YES"), QStringLiteral("-LogFilesMaxCountToKeep"), QStringLiteral("1")},
        environment());
    ASSERT_TRUE(second.waitForLog(QStringLiteral(" init]"))) << second.logText().toStdString();
    ASSERT_TRUE(second.signal(SIGTERM));
    const std::optional<int> status = second.waitForEnd(10);
    ASSERT_TRUE(status) << "still running: " << second.logText().toStdString();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(changedFiles(before, filesBelow(folders)), QStringList()) << second.logText().toStdString();
    EXPECT_TRUE(QFile::exists(runningCopysLog));
    EXPECT_FALSE(second.logText().contains(QStringLiteral("Removing log file"))) << second.logText().toStdString();

    holder.unregisterService(QStringLiteral("org.velmor.Velmor"));
    QDBusConnection::disconnectFromBus(QStringLiteral("velmor-test-name-holder"));
}

} // namespace
} // namespace velmor::test
