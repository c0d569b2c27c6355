#include "system/netlink_reachability.h"
#include "core/route_lookup.h"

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
    const QString filter =
        u"--gtest_filter=%1.%2"_s.arg(QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()),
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

// Each test runs again inside a network namespace of its own, with only the loopback
// interface and a dummy one up.
class NetlinkReachabilityTest : public testing::Test {
protected:
    // Outside the namespace: runs this test inside one, reports how it went and answers
    // false. Inside: sets the interfaces up and answers true.
    bool insideANewNamespace()
    {
        if (!qEnvironmentVariableIsSet(kInsideVariable)) {
            runThisTestInsideANewNamespace();
            return false;
        }
        EXPECT_TRUE(ip({u"link"_s, u"set"_s, u"lo"_s, u"up"_s}));
        if (ip({u"link"_s, u"add"_s, u"vtest0"_s, u"type"_s, u"dummy"_s}) && ip({u"link"_s, u"set"_s, u"vtest0"_s, u"up"_s}))
            device = u"vtest0"_s;
        return true;
    }

    static void runThisTestInsideANewNamespace()
    {
        QString output;
        QString skipReason;
        const bool passed = runInsideNewNamespace(&output, &skipReason);
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        EXPECT_TRUE(passed) << output.toStdString();
    }

    // Changes the network with `ip` and lets the one merged check of the burst run.
    void change(QStringList command)
    {
        command.append({u"dev"_s, device});
        ASSERT_TRUE(ip(command)) << command.join(u' ').toStdString();
        ASSERT_TRUE(waitUntil([&] { return settle.pendingCount() > 0; })) << "no rtnetlink message arrived";
        settle.advance(velmor::RtnetlinkMonitor::kSettleSeconds);
    }

    static in_addr addressOf(const char* dotted)
    {
        in_addr address{};
        EXPECT_EQ(::inet_aton(dotted, &address), 1) << dotted;
        return address;
    }

    QString device = u"lo"_s;
    velmor::ManualScheduler settle;
};

TEST_F(NetlinkReachabilityTest, NoticesARouteComingAndGoingWithAnAddressOnAnInterface)
{
    if (!insideANewNamespace())
        return;
    // No route to 10.77.0.0/24 yet.
    const in_addr server = addressOf("10.77.0.5");
    EXPECT_EQ(velmor::lookUpRoute(server), velmor::RouteLookupResult::Unreachable);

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

    change({u"address"_s, u"add"_s, u"10.77.0.1/24"_s});
    EXPECT_EQ(reports, std::vector<std::uint32_t>{velmor::ReachabilityFlagReachable});

    change({u"address"_s, u"add"_s, u"10.88.0.1/24"_s}); // nothing changes for the target
    EXPECT_EQ(reports.size(), 1u);

    change({u"address"_s, u"del"_s, u"10.77.0.1/24"_s});
    EXPECT_EQ(reports, (std::vector<std::uint32_t>{velmor::ReachabilityFlagReachable, 0u}));
    EXPECT_EQ(target->flags(), 0u);

    target->unschedule();
    ip({u"address"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, device});
    waitUntil([&] { return settle.pendingCount() > 0; });
    settle.advance(velmor::RtnetlinkMonitor::kSettleSeconds);
    EXPECT_EQ(reports.size(), 2u);
}

// A DNS hiccup is no network change, and a slow answer must not undo a newer one.
TEST_F(NetlinkReachabilityTest, AFailedLookUpKeepsTheLastAddressAndAStaleAnswerIsDropped)
{
    if (!insideANewNamespace())
        return;
    ASSERT_TRUE(ip({u"address"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, device}));

    using Report = std::function<void(std::optional<in_addr>)>;
    std::vector<Report> lookUps; // answered when and as the test says
    const auto service = velmor::NetlinkReachabilityService::create(&settle, [&](const QString& host, QObject*, Report report) {
        EXPECT_EQ(host, u"pbx.example"_s);
        lookUps.push_back(std::move(report));
    });
    const auto target = service->createTargetWithName(u"pbx.example"_s);
    ASSERT_NE(target, nullptr);
    std::vector<std::uint32_t> reports;
    ASSERT_TRUE(target->setCallback([&](velmor::ReachabilityTarget&, std::uint32_t flags) { reports.push_back(flags); }));
    ASSERT_TRUE(target->scheduleWithCurrentThread());
    ASSERT_EQ(lookUps.size(), 1u);
    lookUps[0](addressOf("10.77.0.5"));
    EXPECT_EQ(target->flags(), velmor::ReachabilityFlagReachable);

    change({u"address"_s, u"add"_s, u"10.88.0.1/24"_s});
    ASSERT_EQ(lookUps.size(), 2u);
    lookUps[1](std::nullopt); // the name stops resolving
    EXPECT_EQ(target->flags(), velmor::ReachabilityFlagReachable);
    EXPECT_TRUE(reports.empty());

    change({u"address"_s, u"add"_s, u"10.99.0.1/24"_s});
    change({u"address"_s, u"del"_s, u"10.99.0.1/24"_s});
    ASSERT_EQ(lookUps.size(), 4u);
    lookUps[3](addressOf("10.66.0.5")); // the newer answer: a host without a route
    lookUps[2](addressOf("10.77.0.5")); // the older one, late
    EXPECT_EQ(reports, std::vector<std::uint32_t>{0u});
    EXPECT_EQ(target->flags(), 0u);
}

} // namespace
