/*
 * Runs LogindPowerNotifications against python3-dbusmock's logind on a private bus and checks how
 * long it holds the sleep inhibitor. The fixture registers a callback that records messages, the
 * mock emits PrepareForSleep with true for going to sleep and false for waking, and the tests
 * compare the recorded messages with the inhibitors the mock lists. Signals arrive through the
 * event loop, so expected results are polled with waitUntil instead of being read straight after
 * the emission. Two further tests need no mock and cover a bus without logind and an address where
 * no bus listens.
 */
#include "system/logind_power_notifications.h"

#include "captured_stderr.h"
#include "private_bus.h"
#include "wait_until.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <vector>

namespace {

using velmor::LogindPowerNotifications;
using velmor::PowerMessage;
using velmor::test::LogindMock;
using velmor::test::PrivateBus;
using velmor::test::waitUntil;

// A connection of the test's own to a private bus, gone with the fixture.
class BusConnection {
public:
    // QtDBus keeps connections by name and hands back the existing one when a name is reused, so
    // the object's own address goes into the name to keep objects alive at the same time apart.
    explicit BusConnection(const QString& address)
        : m_name(QStringLiteral("velmor-test-power-") + QString::number(reinterpret_cast<quintptr>(this))),
          m_connection(QDBusConnection::connectToBus(address, m_name))
    {}
    ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
    QDBusConnection connection() const { return m_connection; }

private:
    // Must stay declared before m_connection, whose initialiser reads it.
    QString m_name;
    QDBusConnection m_connection;
};

class LogindPowerNotificationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The members below are constructed before SetUp runs, so `power` exists even when the
        // mock is not running; the skip keeps the test body from using it.
        if (!logind.isRunning())
            GTEST_SKIP() << "python3-dbusmock's logind could not be started on a private system bus: " << logind.failure().toStdString();
    }

    // Registers and records every message; `onMessage` runs inside the callback.
    bool registerRecording(std::function<void(PowerMessage)> onMessage = {})
    {
        // The message is recorded before `onMessage` runs, so it counts even when `onMessage`
        // throws.
        return power.registerForSystemPower([this, onMessage](PowerMessage message) {
            received.push_back(message);
            if (onMessage)
                onMessage(message);
        });
    }
    std::size_t inhibitorCount() { return static_cast<std::size_t>(logind.inhibitors().size()); }

    // The order of the next three members matters: the connection needs the mock's address and
    // `power` needs the connection. Destruction runs the other way, so `power` goes while its bus
    // is still there.
    LogindMock logind;
    BusConnection bus{logind.busAddress()};
    LogindPowerNotifications power{bus.connection()};
    std::vector<PowerMessage> received;
};

TEST_F(LogindPowerNotificationsTest, SleepWaitsForTheWillSleepStepsAndTheHoldReturnsAfterWake)
{
    // No check accepts 99, so a callback that never ran shows up as a failure.
    std::size_t inhibitorsDuringWillSleep = 99;
    bool heldWhenWaking = false;
    ASSERT_TRUE(registerRecording([&](PowerMessage message) {
        if (message == PowerMessage::WillSleep)
            inhibitorsDuringWillSleep = inhibitorCount();
        // Read inside the callback, because the hold has to be back by the time WillPowerOn is
        // delivered, not merely some time after it.
        if (message == PowerMessage::WillPowerOn)
            heldWhenWaking = power.holdsInhibitor();
    })) << power.lastError().toStdString();
    EXPECT_TRUE(power.lastError().isEmpty());

    const auto held = logind.inhibitors();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].what, QStringLiteral("sleep"));
    EXPECT_EQ(held[0].mode, QStringLiteral("delay"));
    EXPECT_FALSE(held[0].who.isEmpty());

    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<PowerMessage>{PowerMessage::WillSleep});
    EXPECT_EQ(inhibitorsDuringWillSleep, 1u);
    // Returning from the callback is not consent: the hold stays until allowPowerChange is called.
    EXPECT_EQ(inhibitorCount(), 1u) << "released before the program allowed the sleep";

    power.allowPowerChange();
    EXPECT_FALSE(power.holdsInhibitor());
    // `power` reports the release at once, but the mock's list catches up later and has to be
    // polled.
    EXPECT_TRUE(waitUntil([&] { return inhibitorCount() == 0; })) << "logind still waits for the program";

    ASSERT_TRUE(logind.emitPrepareForSleep(false));
    // One wake signal yields two messages, so the count goes from 1 to 3.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<PowerMessage>{PowerMessage::WillSleep, PowerMessage::WillPowerOn, PowerMessage::HasPoweredOn}));
    EXPECT_TRUE(heldWhenWaking);
    EXPECT_EQ(inhibitorCount(), 1u);

    // A second night goes the same way.
    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 4; }));
    power.allowPowerChange();
    EXPECT_TRUE(waitUntil([&] { return inhibitorCount() == 0; }));
}

TEST_F(LogindPowerNotificationsTest, AllowingWithoutAPendingSleepKeepsTheHold)
{
    ASSERT_TRUE(registerRecording());
    power.allowPowerChange();
    EXPECT_TRUE(power.holdsInhibitor());
    EXPECT_EQ(inhibitorCount(), 1u);

    // After a wake the sleep is no longer pending either.
    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    // The sleep is never allowed here, so the wake itself must end the pending state; otherwise
    // the call below would drop the hold.
    ASSERT_TRUE(logind.emitPrepareForSleep(false));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    power.allowPowerChange();
    EXPECT_TRUE(power.holdsInhibitor());
}

TEST_F(LogindPowerNotificationsTest, DeregisteringReleasesOnceAndStopsTheMessages)
{
    ASSERT_TRUE(registerRecording());
    EXPECT_FALSE(registerRecording()) << "a second registration on the same object";
    // The refused registration must not have taken a second inhibitor, nor released the first.
    EXPECT_EQ(inhibitorCount(), 1u);

    EXPECT_TRUE(power.deregister());
    EXPECT_FALSE(power.isRegistered());
    EXPECT_TRUE(waitUntil([&] { return inhibitorCount() == 0; }));
    EXPECT_FALSE(power.deregister());

    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    inhibitorCount(); // a round trip with the bus: the signal has been dispatched by now
    // That no message arrives cannot be waited for, so whatever is queued is delivered before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());

    // Registering again after a deregistration works.
    EXPECT_TRUE(registerRecording());
    EXPECT_EQ(inhibitorCount(), 1u);
}

TEST_F(LogindPowerNotificationsTest, ACallbackThatThrowsIsCaughtAndWakeStillFollows)
{
    velmor::test::CapturedStderr log;
    ASSERT_TRUE(registerRecording([](PowerMessage message) {
        if (message == PowerMessage::WillSleep)
            throw std::runtime_error("connection manager failed");
    }));
    ASSERT_TRUE(logind.emitPrepareForSleep(true));
    ASSERT_TRUE(logind.emitPrepareForSleep(false));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    // Three messages arrive but only WillSleep throws, hence exactly one line.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Caught exception")).size(), 1) << log.text().toStdString();
}

// Without logind or without a system bus, nothing is registered and the reason is told.
TEST(LogindPowerNotificationsWithoutLogind, RegistrationFails)
{
    // This bus runs but has no logind on it, so the connection succeeds and the failure comes from
    // the missing service.
    PrivateBus bus(PrivateBus::Kind::System);
    if (!bus.isRunning())
        GTEST_SKIP() << "no private system bus: " << bus.failure().toStdString();
    BusConnection connection(bus.address());
    LogindPowerNotifications power(connection.connection());
    EXPECT_FALSE(power.registerForSystemPower([](PowerMessage) {}));
    EXPECT_FALSE(power.isRegistered());
    EXPECT_TRUE(power.lastError().contains(QStringLiteral("login1"))) << power.lastError().toStdString();
    EXPECT_FALSE(power.deregister());
}

TEST(LogindPowerNotificationsWithoutLogind, NoSystemBus)
{
    // Nothing listens at this path, so the connection itself is never made, and the error text has
    // to differ from the one for a missing logind.
    BusConnection connection(QStringLiteral("unix:path=/nonexistent/velmor-test/system_bus_socket"));
    LogindPowerNotifications power(connection.connection());
    EXPECT_FALSE(power.registerForSystemPower([](PowerMessage) {}));
    EXPECT_TRUE(power.lastError().startsWith(QStringLiteral("no system bus"))) << power.lastError().toStdString();
    EXPECT_FALSE(power.deregister());
}

} // namespace
