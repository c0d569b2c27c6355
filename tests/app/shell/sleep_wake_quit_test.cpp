// Sleep, wake and quit of the application delegate, with the system's power messages
// sent by the test.

#include "shell_fixture.h"

#include "shell/system_power_callback.h"

#include "connections/CallTracker.h"

#include "fake_power_notifications.h"
#include "qt_printers.h"

namespace velmor::test {
namespace {

// Drives the application delegate through sleep, wake and quit, and checks the state it ends in as
// well as the order of its steps. The constructor starts it with one line, passes each power
// message to systemPowerCallback() and observes both sleep notifications. Each one is recorded
// with the state of the power hold at that moment, so events tells whether it was posted before or
// after the release.
class SleepWakeQuitTest : public ShellFixture {
protected:
    SleepWakeQuitTest()
    {
        storeTestLine(QStringLiteral("Office"));
        startUp();
        // The lambda keeps the fixture, not the controller, so it uses whichever controller exists
        // when a message arrives.
        power.registerForSystemPower([this](PowerMessage message) { systemPowerCallback(power, message, controller.get()); });
        for (const char* name : {"kWillSleepNotification", "kWokeUpNotification"})
            observers.push_back(
                NotificationCenter::defaultCenter().addObserver(QString::fromUtf8(name), nullptr, [this](const Notification& n) {
                    events.append(n.name + (power.holdTaken() ? QStringLiteral(" held") : QStringLiteral(" released")));
                }));
    }

    std::shared_ptr<QKConnectionManager> manager() const { return QKConnectionManager::sharedInstance(); }

    FakePowerNotifications power;
    QStringList events;
    // Declared last and so destroyed first, before the events and power members that the callbacks
    // use.
    std::vector<ObserverToken> observers;
};

TEST_F(SleepWakeQuitTest, SleepIsAllowedOnlyAfterTheWillSleepSteps)
{
    CapturedStderr log;
    power.sendSleep();
    // "held" proves that the observers ran before sleep was allowed; the hold is found released
    // only after sendSleep() has returned.
    EXPECT_EQ(events, QStringList{QStringLiteral("kWillSleepNotification held")});
    EXPECT_FALSE(power.holdTaken());
    EXPECT_EQ(controller->isSleeping(), true);
    EXPECT_FALSE(manager()->systemIsAwake());
    EXPECT_EQ(log.linesContaining(QStringLiteral("system will sleep")).size(), 1);

    power.sendWake();
    EXPECT_EQ(controller->isSleeping(), false);
    EXPECT_TRUE(manager()->systemIsAwake());
    EXPECT_TRUE(power.holdTaken());
    // On waking the order is reversed: the hold is taken again before the notification goes out.
    EXPECT_EQ(events.last(), QStringLiteral("kWokeUpNotification held"));
    EXPECT_EQ(log.linesContaining(QStringLiteral("system will wake up")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("system woke up")).size(), 1);
}

TEST_F(SleepWakeQuitTest, ASleepQueryIsAlwaysAllowed)
{
    power.send(PowerMessage::CanSleep);
    EXPECT_EQ(power.allowCount(), 1);
    EXPECT_EQ(controller->isSleeping(), false);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SleepWakeQuitTest, QuitDisconnectsSavesAndShowsTheNormalIconOnce)
{
    const auto connection = manager()->connectionList().connections().at(0);
    ASSERT_TRUE(connection->isConnected());
    const QString pointsFile = PreferencesManager::sharedInstance()->callTrackerPointsArchivePath();
    CallTracker::sharedCallTracker()->noteCallForNumber(QStringLiteral("0301234"));
    // Removed after the call is noted, so that a file found later can only come from the quit.
    QFile::remove(pointsFile);
    // Turns the icon grey although the line is connected; otherwise the normal icon after the quit
    // would prove nothing.
    controller->setActiveConnectionsAreConnected(false, QString());
    ASSERT_EQ(controller->applicationIconName(), QStringLiteral("Velmor grey"));

    controller->applicationWillTerminate();

    EXPECT_TRUE(QFile::exists(pointsFile));
    EXPECT_EQ(controller->applicationIconName(), QStringLiteral("Velmor"));
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(controller->applicationIsShuttingDown());
    EXPECT_EQ(application.deregistrations, 1);

    controller->applicationWillTerminate();
    EXPECT_EQ(application.deregistrations, 1) << "the quit steps run once";
}

} // namespace
} // namespace velmor::test
