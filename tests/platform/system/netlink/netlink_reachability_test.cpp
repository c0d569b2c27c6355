#include "system/netlink_reachability.h"
#include "system/route_lookup.h"

#include "core/scheduler.h"

#include "wait_until.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace Qt::Literals::StringLiterals;
using velmor::test::waitUntil;

namespace {

// Set in the copy of this test that runs inside its own network namespace.
constexpr char kInsideVariable[] = "VELMOR_NETLINK_TEST_IN_NAMESPACE";

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.start(u"ip"_s, arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs the current test again in a new network namespace; false (with the reason) when
// no namespace can be made here.
bool runInsideNewNamespace(QString* output, QString* skipReason)
{
    const QString filter = u"--gtest_filter=%1.%2"_s.arg(
        QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()),
        QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()));
    const QStringList attempts[] = {{u"-n"_s}, {u"-r"_s, u"-n"_s}}; // as root, else in a user namespace
    for (const QStringList& options : attempts) {
        QProcess probe;
        probe.start(u"unshare"_s, options + QStringList{u"--"_s, u"ip"_s, u"link"_s, u"set"_s, u"lo"_s, u"up"_s});
        if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
            continue;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInsideVariable), u"1"_s);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(u"unshare"_s, options + QStringList{u"--"_s, QCoreApplication::applicationFilePath(), filter});
        const bool finished = child.waitForFinished(60000);
        *output = QString::fromLocal8Bit(child.readAll());
        return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
            ? true
            : (output->prepend(u"the test failed inside its namespace:\n"_s), false);
    }
    *skipReason = u"no network namespace can be made here (unshare -n and unshare -rn failed)"_s;
    return false;
}

TEST(NetlinkReachabilityTest, NoticesARouteComingAndGoingWithAnAddressOnAnInterface)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable)) {
        QString output;
        QString skipReason;
        const bool passed = runInsideNewNamespace(&output, &skipReason);
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        EXPECT_TRUE(passed) << output.toStdString();
        return;
    }

    // Inside: only the loopback interface, up, and no route to 10.77.0.0/24 yet.
    ASSERT_TRUE(ip({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
    QString device = u"lo"_s;
    if (ip({u"link"_s, u"add"_s, u"vtest0"_s, u"type"_s, u"dummy"_s}) && ip({u"link"_s, u"set"_s, u"vtest0"_s, u"up"_s}))
        device = u"vtest0"_s;
    in_addr server{};
    ASSERT_EQ(::inet_aton("10.77.0.5", &server), 1);
    EXPECT_EQ(velmor::lookUpRoute(server), velmor::RouteLookupResult::Unreachable);

    velmor::ManualScheduler settle;
    const auto service = velmor::NetlinkReachabilityService::create(&settle);
    const auto target = service->createTargetWithName(u"10.77.0.5"_s);
    ASSERT_NE(target, nullptr);
    std::vector<std::uint32_t> reports;
    ASSERT_TRUE(target->setCallback([&](velmor::ReachabilityTarget& reporting, std::uint32_t flags) {
        EXPECT_EQ(&reporting, target.get());
        reports.push_back(flags);
    }));
    ASSERT_TRUE(target->scheduleWithCurrentThread());
    EXPECT_EQ(target->flags(), 0u);

    // One burst of messages, merged into one check once the settling time has passed.
    const auto change = [&](const QStringList& command) {
        ASSERT_TRUE(ip(command)) << command.join(u' ').toStdString();
        ASSERT_TRUE(waitUntil([&] { return settle.pendingCount() > 0; })) << "no rtnetlink message arrived";
        settle.advance(velmor::RtnetlinkMonitor::kSettleSeconds);
    };

    change({u"address"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, device});
    EXPECT_EQ(reports, std::vector<std::uint32_t>{velmor::ReachabilityFlagReachable});

    change({u"address"_s, u"add"_s, u"10.88.0.1/24"_s, u"dev"_s, device}); // nothing changes for the target
    EXPECT_EQ(reports.size(), 1u);

    change({u"address"_s, u"del"_s, u"10.77.0.1/24"_s, u"dev"_s, device});
    EXPECT_EQ(reports, (std::vector<std::uint32_t>{velmor::ReachabilityFlagReachable, 0u}));
    EXPECT_EQ(target->flags(), 0u);

    target->unschedule();
    ip({u"address"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, device});
    waitUntil([&] { return settle.pendingCount() > 0; });
    settle.advance(velmor::RtnetlinkMonitor::kSettleSeconds);
    EXPECT_EQ(reports.size(), 2u);
}

} // namespace
