/*
 * Checks how SessionBusInstances claims and looks up names on the session bus. Process objects
 * share one private bus, each through a connection of its own, so that one test program plays
 * several and a name claimed by one must look taken to another. The fixture skips its tests when
 * that bus is not running. The remaining tests need no bus: one connects to an address that does
 * not exist, the other turns identifiers into bus names.
 */
#include "system/session_bus_instances.h"

#include "captured_stderr.h"
#include "private_bus.h"
#include "qt_printers.h"
#include "wait_until.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

using velmor::RunningInstances;
using velmor::SessionBusInstances;
using velmor::test::PrivateBus;
using Claim = velmor::RunningInstances::Claim;

// Each connection to the private bus stands for one process of the program.
class Process {
public:
    // connectToBus hands back the existing connection when the name is already in use, so two
    // processes alive together need different names to be two peers on the bus.
    Process(const QString& address, const char* name)
        : m_name(QString::fromUtf8(name)),
          m_connection(QDBusConnection::connectToBus(address, m_name)),
          instances(m_connection)
    {}
    // This body runs before the members are destroyed, so the connection closes once m_connection
    // and the other copies of it are gone too.
    ~Process() { QDBusConnection::disconnectFromBus(m_name); }

private:
    // Members are initialised in the order of declaration: the name opens the connection and the
    // connection builds instances, which therefore has to come last.
    QString m_name;
    QDBusConnection m_connection;

public:
    SessionBusInstances instances;
};

class SessionBusInstancesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private session bus: " << bus.failure().toStdString();
    }
    PrivateBus bus{PrivateBus::Kind::Session};
};

const QString kName = QStringLiteral("com.example.Velmor");

TEST_F(SessionBusInstancesTest, TheSecondInstanceSeesTheFirstAndCannotTakeItsName)
{
    auto first = std::make_unique<Process>(bus.address(), "first");
    Process second(bus.address(), "second");

    EXPECT_FALSE(first->instances.isOwnedByAnotherProcess(kName));
    ASSERT_EQ(first->instances.claim(kName), Claim::Claimed);
    EXPECT_EQ(first->instances.claim(kName), Claim::Claimed) << "claiming again what it owns";
    EXPECT_FALSE(first->instances.isOwnedByAnotherProcess(kName)) << "its own name is not another process";

    EXPECT_TRUE(second.instances.isOwnedByAnotherProcess(kName));
    EXPECT_EQ(second.instances.claim(kName), Claim::OwnedElsewhere);
    EXPECT_FALSE(second.instances.isOwnedByAnotherProcess(QStringLiteral("org.example.Halvesto")));

    // The first one ends: its name is free, and the second is not queued for it.
    first.reset();
    // The bus daemon notices the closed connection in its own time, so the release is polled for
    // instead of checked once.
    ASSERT_TRUE(velmor::test::waitUntil([&] { return !second.instances.isOwnedByAnotherProcess(kName); }))
        << "the bus kept the name of a process that has gone";
    EXPECT_EQ(second.instances.claim(kName), Claim::Claimed);
}

TEST_F(SessionBusInstancesTest, ANameTheBusRefusesIsUnavailable)
{
    velmor::test::CapturedStderr log;
    Process process(bus.address(), "process");
    EXPECT_EQ(process.instances.claim(QStringLiteral("not a bus name")), Claim::Unavailable);
    EXPECT_EQ(log.linesContaining(QStringLiteral("not a bus name")).size(), 1);
}

TEST(SessionBusInstancesWithoutBus, NothingRunsAndOneLineSaysSo)
{
    velmor::test::CapturedStderr log;
    Process process("unix:path=/nonexistent/velmor-test/session_bus_socket", "missing");
    EXPECT_FALSE(process.instances.isOwnedByAnotherProcess(kName));
    EXPECT_EQ(process.instances.claim(kName), Claim::Unavailable);
    EXPECT_FALSE(process.instances.isOwnedByAnotherProcess(QStringLiteral("org.example.Halvesto")));
    // Two lookups and one claim were made without a bus, and together they may log the message
    // once.
    EXPECT_EQ(log.linesContaining(QStringLiteral("No session bus")).size(), 1) << log.text().toStdString();
}

TEST(BusNameForIdentifier, MakesAValidBusName)
{
    // An element that starts with a digit gets an underscore in front, as "3cx" becomes "_3cx".
    // The letter ö and the space become one underscore each, empty elements are dropped, and a
    // name without a dot goes below "app.".
    const std::pair<const char*, const char*> cases[] = {
        {"com.example.Velmor", "com.example.Velmor"},
        {"com.example.Velmor-Pro", "com.example.Velmor-Pro"},
        {"de.3cx.phone", "de._3cx.phone"},
        {"com.example.Velmör client", "com.example.Velm_r_client"},
        {"Velmor", "app.Velmor"},
        {"com..example.", "com.example"},
        {"", "app._"},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(RunningInstances::busNameForIdentifier(QString::fromUtf8(identifier)), QString::fromUtf8(expected)) << identifier;
}

} // namespace
