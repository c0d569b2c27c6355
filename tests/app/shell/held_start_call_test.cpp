// A number that a start brings (a link clicked while the program was not running) and the
// default line that connects a moment after launch: the number waits for the line and is
// dialled once; a line that is not up when the patience runs out never gets it.

#include "shell_fixture.h"

#include "captured_stderr.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "core/notification_center.h"
#include "log_messages.h"
#include "qt_printers.h"
#include "wait_until.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace velmor::test {
namespace {

class HeldStartCallTest : public ShellFixture {
protected:
    // The program's start with a URL among its arguments, up to the end of launch.
    void startWithURL(const QString& url)
    {
        AppController::Platform platform = fakePlatform();
        platform.scheduler = &calls;
        ASSERT_TRUE(initController(services(), std::move(platform)));
        controller->setMainMenu(loadMainMenu());
        controller->holdCallsUntilConnected();
        controller->handleGetURLEvent(url);
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        calls.advance(0);
    }

    std::shared_ptr<QKTelephonyConnection> line() const
    {
        return QKConnectionManager::sharedInstance()->connectionList().connections().value(0);
    }

    ManualScheduler calls;
};

TEST_F(HeldStartCallTest, TheNumberWaitsForTheDefaultLineAndIsDialledOnce)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("pending"));
    startWithURL(QStringLiteral("tel:+49301234"));
    ASSERT_TRUE(line());
    EXPECT_TRUE(dialWindow->dialled().isEmpty()) << "the line is still connecting";

    line()->connectionSucceeded();
    EXPECT_TRUE(dialWindow->dialled().isEmpty()) << "not from inside the line's change of state";
    calls.advance(0);
    EXPECT_EQ(dialWindow->dialled(), QStringList{QStringLiteral("+49301234")});

    // Once: the line going down and up again dials nothing more, and the patience's end
    // does not dial it a second time.
    line()->disconnect();
    line()->connectionSucceeded();
    calls.advance(AppController::kStartupCallPatienceSeconds + 1);
    EXPECT_EQ(dialWindow->dialled().size(), 1);

    // Later numbers go to the dial window at once.
    controller->handleGetURLEvent(QStringLiteral("tel:555"));
    EXPECT_EQ(dialWindow->dialled(), (QStringList{QStringLiteral("+49301234"), QStringLiteral("555")}));
}

// The number is dropped, with one log line and one alert, and a line that comes up later
// does not dial it.
// `alertsBefore`: the alerts shown before the patience ended (a refused log-in has its own).
void expectDroppedOnce(const QString& log, const AnsweringAlerts& alerts, qsizetype alertsBefore = 0)
{
    const QStringList dropped = logMessages(log).filter(QStringLiteral("is not dialled"));
    ASSERT_EQ(dropped.size(), 1) << log.toStdString();
    EXPECT_TRUE(dropped.at(0).contains(QStringLiteral("+49301234"))) << dropped.at(0).toStdString();
    ASSERT_EQ(alerts.shown.size(), alertsBefore + 1);
    EXPECT_EQ(alerts.shown.last().messageText, QStringLiteral("Connection Error"));
}

TEST_F(HeldStartCallTest, WithoutAConnectedLineTheNumberIsDroppedWhenThePatienceEnds)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("pending"));
    startWithURL(QStringLiteral("tel:+49301234"));
    CapturedStderr log;
    calls.advance(AppController::kStartupCallPatienceSeconds - 0.5);
    EXPECT_TRUE(dialWindow->dialled().isEmpty());
    calls.advance(1);
    EXPECT_TRUE(dialWindow->dialled().isEmpty());
    line()->connectionSucceeded();
    calls.advance(AppController::kStartupCallPatienceSeconds + 1);
    EXPECT_TRUE(dialWindow->dialled().isEmpty());
    expectDroppedOnce(log.text(), *alerts);
}

// A line of the TCP test plug-in whose server refuses the log-in: its link is up, but it
// never logged in.
TEST_F(HeldStartCallTest, ALineWhoseLoginIsRefusedNeverGetsTheNumber)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    installTestPlugIn(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES "/TestTCPLine.velmorconnection"));
    Dictionary configuration{
        {QStringLiteral("name"), Value(QStringLiteral("Desk"))},
        {QStringLiteral("isActive"), Value(true)},
        {QStringLiteral("connectionID"), Value(QStringLiteral("desk"))},
        {QStringLiteral("server"), Value(QStringLiteral("127.0.0.1"))},
        {QStringLiteral("port"), Value(static_cast<qint64>(server.serverPort()))},
        {QStringLiteral("username"), Value(QStringLiteral("alice"))},
    };
    UserDefaults::standard().setObject(
        QStringLiteral("ConnectionDescription"),
        Value(Array{Dictionary{{QStringLiteral("pluginIdentifier"), Value(QStringLiteral("org.velmor.test.TestTCPLine"))},
                               {QStringLiteral("configuration"), Value(configuration)}}}));
    bool refused = false;
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(QString(::QKLoginFailedNotification), nullptr,
                                                                                   [&](const Notification&) { refused = true; });
    startWithURL(QStringLiteral("tel:+49301234"));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* link = server.nextPendingConnection();
    link->write("HELLO test\r\n");
    ASSERT_TRUE(waitUntil([&] { return link->canReadLine(); }));
    EXPECT_TRUE(link->readLine().startsWith("LOGIN alice"));
    link->write("LOGIN FAILED\r\n");
    ASSERT_TRUE(waitUntil([&] { return refused; }));
    ASSERT_TRUE(link->isOpen());

    const qsizetype alertsBefore = alerts->shown.size();
    CapturedStderr log;
    calls.advance(AppController::kStartupCallPatienceSeconds + 1);
    EXPECT_TRUE(dialWindow->dialled().isEmpty());
    expectDroppedOnce(log.text(), *alerts, alertsBefore);
}

TEST_F(HeldStartCallTest, ALineThatIsUpAtOnceDialsAtOnce)
{
    storeTestLine(QStringLiteral("Office"));
    startWithURL(QStringLiteral("tel:+49301234"));
    EXPECT_EQ(dialWindow->dialled(), QStringList{QStringLiteral("+49301234")});
    EXPECT_EQ(calls.pendingCount(), 0u) << "nothing waits any more";
}

} // namespace
} // namespace velmor::test
