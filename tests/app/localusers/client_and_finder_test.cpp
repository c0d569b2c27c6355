// The client's record and the finder's bookkeeping, against a DNS-SD whose network the
// test plays.

#include "fake_dns_sd.h"

#include "localusers/BJBrowser.h"
#include "localusers/BJClient.h"

#include "contacts/PhoneNumber.h"
#include "core/notification_center.h"
#include "core/property_list.h"
#include "core/user_defaults.h"
#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "captured_stderr.h"
#include "qt_printers.h"
#include "test_environment.h"
#include "fresh_defaults.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using velmor::Dictionary;
using velmor::Value;

namespace {

// Tests BJClient and BJBrowser directly, without the server above them, on a fake DNS-SD and a
// scheduler whose time moves only when a test advances it. A test calls find to make a service
// known, which makes the finder resolve it, then answer to deliver address and record; the outcome
// is seen as a notification from the finder or as a report to the client's delegate. In the other
// direction the client merges its static information, its announcements and its counters into one
// record, which published reads back. The clients and finders are locals of the tests, so they end
// before the fake and the scheduler they refer to.
class LocalUsersFixture : public testing::Test {
protected:
    void SetUp() override
    {
        velmor::test::useFreshStandardDefaults(u"LocalUsersTest"_s);
        // The counters belong to the class and outlive a client, so a test would otherwise go on
        // counting where the last one stopped. They are reset again in TearDown for the tests of
        // other fixtures in the same run.
        BJClient::resetCountersForTesting();
    }
    void TearDown() override { BJClient::resetCountersForTesting(); }

    // The published record as texts.
    Dictionary published() const { return dnsSd.publishedTexts(); }

    // Members are built before SetUp runs, so the private home is already in place when the fresh
    // defaults are made.
    velmor::test::PrivateHome home;
    FakeDnsSd dnsSd;
    velmor::ManualScheduler scheduler;
};

// Keeps the client's reports in the order in which they come. A report without information means
// that the colleague has gone.
struct Received : BJClientDelegate {
    void didReceiveInfo(BJClient&, const std::optional<BJUserInfo>& info, const QString& identity) override
    {
        reports.emplace_back(identity, info);
    }
    void didObtainHashedData(BJHashedData& data) override { pictures.append(data.fullHash()); }
    std::vector<std::pair<QString, std::optional<BJUserInfo>>> reports;
    QStringList pictures;
};

using LocalUsersClientTest = LocalUsersFixture;

TEST_F(LocalUsersClientTest, TheRecordIsStaticInformationUnderAnnouncementsWithId)
{
    // The stored count is 6, so this start becomes number 7, and the state number begins at 7 ×
    // 10000 = 70000.
    velmor::UserDefaults::standard().setObject(u"BonjourNumberOfStarts"_s, Value(6));
    BJHash picture;
    picture.initWithData("picture", std::nullopt);
    BJClient client(dnsSd, scheduler);
    // The second argument chooses listening only, so false means that the client publishes as
    // well. The picture is passed apart from the texts, and only its hash goes into the record.
    ASSERT_TRUE(client.initWithClientType(BJClient::kServiceType, false,
                                          Dictionary{{u"name"_s, u"Ann"_s}, {u"conn0001_state"_s, u"idle"_s}}, {{u"hash_pic"_s, picture}}));
    EXPECT_EQ(velmor::UserDefaults::standard().objectForKey(u"BonjourNumberOfStarts"_s).integerValue(), 7);
    Dictionary record = published();
    EXPECT_EQ(record.value(u"name"_s), Value(u"Ann"_s));
    EXPECT_EQ(record.value(u"id"_s), Value(client.uniqueClientID()));
    EXPECT_EQ(record.value(u"hash_pic"_s), Value(picture.fullHash()));
    EXPECT_EQ(record.value(u"txtvers"_s), Value(u"1"_s));
    EXPECT_EQ(record.value(u"statenum"_s), Value(u"70000"_s));
    EXPECT_EQ(record.value(u"version"_s), Value(u"n/a"_s));
    EXPECT_TRUE(record.value(u"macosversion"_s).string().endsWith(u")"_s));
    EXPECT_TRUE(client.uniqueClientID().endsWith(u"/1"_s));

    auto service = std::make_shared<RemoteTelephonyService>();
    service->initWithServiceID(u"svc-1"_s, u"org.example.plugin"_s, u"0001"_s,
                               PhoneNumber::phoneNumberWithNumber(u"+49301234"_s, std::nullopt), true);
    // The line record passed along supplies number, service and default flag, while state and
    // party replace the "idle" from the static information.
    client.setCallState({u"0001"_s, u"ringing"_s, u"Zed"_s, service});
    client.setCallState({std::nullopt, u"connected"_s, u"Nobody"_s, nullptr}); // no line: nothing
    client.setCallState({u"0002"_s, u"connected"_s, std::nullopt, nullptr});   // no line record: party and state only
    record = published();
    EXPECT_EQ(record.value(u"conn0001_state"_s), Value(u"ringing"_s));
    EXPECT_EQ(record.value(u"conn0001_name"_s), Value(u"Zed"_s));
    EXPECT_EQ(record.value(u"conn0001_number"_s), Value(u"+49301234"_s));
    EXPECT_EQ(record.value(u"conn0001_serviceID"_s), Value(u"svc-1"_s));
    EXPECT_EQ(record.value(u"conn0001_default"_s), Value(u"YES"_s));
    EXPECT_EQ(record.value(u"conn0002_state"_s), Value(u"connected"_s));
    EXPECT_FALSE(record.contains(u"conn0002_name"_s));
    // Three announcements were made, but the one without a line does not count: 70000 + 2.
    EXPECT_EQ(record.value(u"statenum"_s), Value(u"70002"_s));

    // New static information does not undo the announcements; none at all leaves the record.
    client.setUserInfo(Dictionary{{u"name"_s, u"Ann B"_s}, {u"conn0001_state"_s, u"idle"_s}});
    record = published();
    EXPECT_EQ(record.value(u"name"_s), Value(u"Ann B"_s));
    EXPECT_EQ(record.value(u"conn0001_state"_s), Value(u"ringing"_s));
    EXPECT_EQ(record.value(u"statenum"_s), Value(u"70002"_s));
    EXPECT_FALSE(record.contains(u"hash_pic"_s));
    client.setUserInfo(std::nullopt);
    EXPECT_EQ(published(), record);
}

TEST_F(LocalUsersClientTest, TheStateNumberStepsOverAMultipleOfTenThousand)
{
    velmor::UserDefaults::standard().setObject(u"BonjourNumberOfStarts"_s, Value(6));
    BJClient client(dnsSd, scheduler);
    client.initWithClientType(BJClient::kServiceType, false, Dictionary{{u"name"_s, u"Ann"_s}});
    // Each announcement counts even though it repeats the same state, so 9999 of them lead from
    // 70000 to 79999, the last number of this start's range.
    for (int i = 0; i < 9999; ++i)
        client.setCallState({u"0001"_s, u"idle"_s, u""_s, nullptr});
    EXPECT_EQ(published().value(u"statenum"_s), Value(u"79999"_s));
    client.setCallState({u"0001"_s, u"ringing"_s, u""_s, nullptr});
    EXPECT_EQ(published().value(u"statenum"_s), Value(u"80000"_s));
    // On reaching 80000 the client has entered the range of the next start, so it stores 8 as the
    // number of starts. Had it left 7 there, the next run would begin at 80000 again and repeat a
    // number already published.
    EXPECT_EQ(velmor::UserDefaults::standard().objectForKey(u"BonjourNumberOfStarts"_s).integerValue(), 8);

    // Clears only the counters in memory, as the end of a process does. The stored 8 stays, so the
    // next start is number 9 and begins at 90000.
    BJClient::resetCountersForTesting(); // the next run
    BJClient next(dnsSd, scheduler);
    next.initWithClientType(BJClient::kServiceType, false, Dictionary{{u"name"_s, u"Ann"_s}});
    EXPECT_EQ(published().value(u"statenum"_s), Value(u"90000"_s));
}

TEST_F(LocalUsersClientTest, ListenOnlyPublishesNothingButReportsColleagues)
{
    BJClient client(dnsSd, scheduler);
    // With true the client opens no picture server and registers nothing, so there is no record
    // for an announcement to change.
    client.initWithClientType(BJClient::kServiceType, true, Dictionary{{u"name"_s, u"Ann"_s}});
    Received received;
    client.setDelegate(&received);
    EXPECT_EQ(client.server(), nullptr);
    EXPECT_EQ(dnsSd.registration, nullptr);
    client.setCallState({u"0001"_s, u"ringing"_s, u""_s, nullptr});
    EXPECT_EQ(client.userInfo(), std::nullopt);

    dnsSd.find(u"bob@other/1"_s);
    // The third entry has the prefix of a picture hash but no hash as its value. It is dropped
    // altogether: the checks below find it neither among the texts nor among the hashed entries.
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob", "hash_pic=0123456789abcdef0123", "hash_evil=../../etc/passwd"});
    ASSERT_EQ(received.reports.size(), 1u);
    // These are references into the vector of reports. The next report may move its elements, so
    // the checks after the removal go through the vector again.
    const auto& [identity, info] = received.reports.front();
    EXPECT_EQ(identity, u"bob@other/1"_s);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->texts, (Dictionary{{u"name"_s, u"Bob"_s}}));
    ASSERT_EQ(info->hashed.size(), 1u);
    EXPECT_EQ(info->hashed.at(u"hash_pic"_s)->fullHash(), u"0123456789abcdef0123"_s);
    // The hashed entry keeps the service it came from, as the picture would be fetched there. The
    // port is the one the fake uses when answer is given none.
    EXPECT_EQ(info->hashed.at(u"hash_pic"_s)->netService()->port(), 4711);

    dnsSd.remove(u"bob@other/1"_s);
    ASSERT_EQ(received.reports.size(), 2u);
    EXPECT_EQ(received.reports.back().first, u"bob@other/1"_s);
    EXPECT_FALSE(received.reports.back().second);
}

TEST_F(LocalUsersClientTest, ScreenshotModeShowsTheConfiguredColleaguesUpToABadEntry)
{
    velmor::UserDefaults::standard().setObject(u"EnableBonjourWindowScreenshotMode"_s, Value(u"YES"_s));
    const QString image = home.path() + u"/face.png"_s;
    {
        QFile file(image);
        file.open(QIODevice::WriteOnly);
        file.write("image bytes");
    }
    // The first entry is complete, the second lacks its connection state, and the third is
    // complete again but comes after the faulty one. The list is read only up to the fault, so one
    // colleague is reported and Cid never is.
    const velmor::Array entries{
        Value(Dictionary{{u"remoteUser"_s, u"Ann"_s},
                         {u"connectionState"_s, u"ringing"_s},
                         {u"contactName"_s, u"Zed"_s},
                         {u"remoteUserImagePath"_s, image}}),
        Value(Dictionary{{u"remoteUser"_s, u"Bob"_s}}),
        Value(Dictionary{{u"remoteUser"_s, u"Cid"_s}, {u"connectionState"_s, u"idle"_s}}),
    };
    const QString folder = QKFoundation::pathOfLibraryApplicationSupportSubfolder();
    // The private home is new, so the folder may not exist yet, and writing the list would fail
    // without it.
    QDir().mkpath(folder);
    ASSERT_TRUE(velmor::PropertyList::writeFile(folder + u"/fakeBonjourListConfiguration.plist"_s, Value(entries),
                                                velmor::PropertyListFormat::Xml, QFile::ReadOwner | QFile::WriteOwner));
    BJClient client(dnsSd, scheduler);
    client.initWithClientType(BJClient::kServiceType, false, Dictionary{{u"name"_s, u"Me"_s}});
    Received received;
    // The capture has to begin before the delegate is set, because setting it is what reads out
    // the list, reports the colleagues and writes the message about the missing key.
    velmor::test::CapturedStderr captured;
    client.setDelegate(&received);
    ASSERT_EQ(received.reports.size(), 1u);
    const auto& [identity, info] = received.reports.front();
    EXPECT_EQ(identity, u"Testclient 1"_s);
    EXPECT_EQ(info->texts, (Dictionary{{u"name"_s, u"Ann"_s},
                                       {u"conn0001_number"_s, u"0001"_s},
                                       {u"conn0001_name"_s, u"Zed"_s},
                                       {u"conn0001_state"_s, u"ringing"_s}}));
    EXPECT_EQ(info->hashed.at(u"hash_pic"_s)->data(), QByteArray("image bytes"));
    // The picture comes from the given path and is there at once, so no address is needed. It is
    // still reported to the delegate like one that has been fetched.
    EXPECT_EQ(received.pictures, QStringList{BJHash::fullHashOfData("image bytes")});
    EXPECT_TRUE(captured.text().contains(u"Mandatory key \"connectionState\" missing in"_s)) << captured.text().toStdString();

    dnsSd.find(u"bob@other/1"_s); // real colleagues are not shown meanwhile
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    EXPECT_EQ(received.reports.size(), 1u);
}

class LocalUsersFinderTest : public LocalUsersFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, so that the fresh defaults and counters are in place before
        // anything in a test looks at them.
        LocalUsersFixture::SetUp();
        auto& center = velmor::NotificationCenter::defaultCenter();
        observers.push_back(center.addObserver(BJBrowser::kBJServiceDiscoveredNotification, nullptr,
                                               [this](const velmor::Notification&) { ++discovered; }));
        observers.push_back(
            center.addObserver(BJBrowser::kBJServiceVanishedNotification, nullptr, [this](const velmor::Notification&) { ++vanished; }));
        // Updates are kept whole and not just counted, because their object value carries the
        // changed record and the name of the service.
        observers.push_back(center.addObserver(BJBrowser::kBJServiceUpdatedNotification, nullptr,
                                               [this](const velmor::Notification& n) { updates.append(n.objectValue); }));
    }
    int discovered = 0;
    int vanished = 0;
    QList<Value> updates;
    // Declared last and so destroyed first: the tokens go while the counters and the list that the
    // callbacks write to still exist.
    std::vector<velmor::ObserverToken> observers;
};

TEST_F(LocalUsersFinderTest, ResolvesOnceReportsChangesOnlyAndRetriesUnanswered)
{
    BJBrowser browser(dnsSd, scheduler);
    browser.startServiceSearch(BJClient::kServiceType);
    dnsSd.find(u"bob@other/1"_s);
    dnsSd.find(u"bob@other/1"_s); // found twice: resolved once
    EXPECT_EQ(dnsSd.resolveCount, 1);

    scheduler.advance(BJBrowser::kResolveTimeoutSeconds); // no answer: tried again
    EXPECT_EQ(dnsSd.resolveCount, 2);
    // A reported failure leads to a new try at once, without the scheduler moving. Together with
    // the time-out above that makes three resolves: the first, one after silence and one after the
    // failure.
    dnsSd.resolving(u"bob@other/1"_s)->callbacks.failed(u"timeout"_s);
    EXPECT_EQ(dnsSd.resolveCount, 3);

    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    EXPECT_EQ(discovered, 1);
    EXPECT_EQ(browser.lastDiscoveredService()->name(), u"bob@other/1"_s);
    EXPECT_EQ(browser.resolvedServices().size(), 1u);
    EXPECT_TRUE(browser.unresolvedServices().empty());
    scheduler.advance(BJBrowser::kResolveTimeoutSeconds * 2); // resolved: no more tries
    EXPECT_EQ(dnsSd.resolveCount, 3);

    // Asks again for services that are already resolved. The answer is compared with the known
    // record, so an equal one posts nothing and "Bobby" raises the count to 2.
    browser.reresolve();
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"}); // the same record: nothing new
    EXPECT_EQ(discovered, 1);
    browser.reresolve();
    dnsSd.answer(u"bob@other/1"_s, {"name=Bobby"});
    EXPECT_EQ(discovered, 2);

    // A change of the record while the service is being followed is posted as an update and not as
    // a discovery. The entry with an empty key does not keep the others from being passed on.
    dnsSd.resolving(u"bob@other/1"_s)->callbacks.txtChanged({"name=Bob", "=novalue", "conn0001_state=ringing"});
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.front().value(u"servicename"_s), Value(u"bob@other/1"_s));
    EXPECT_EQ(updates.front().value(u"conn0001_state"_s), Value(u"ringing"_s));
    EXPECT_TRUE(updates.front().value(u"debug_browser"_s).string().startsWith(u"(BJBrowser *)0x"_s));

    dnsSd.remove(u"bob@other/1"_s);
    EXPECT_EQ(vanished, 1);
    EXPECT_EQ(browser.lastVanishedService()->name(), u"bob@other/1"_s);
    EXPECT_TRUE(browser.services().empty());
    // The record is the same "Bobby" as before, yet it is reported. Vanishing made the finder
    // forget the service, so there is nothing left to compare with.
    dnsSd.find(u"bob@other/1"_s); // back again: resolved and reported anew
    dnsSd.answer(u"bob@other/1"_s, {"name=Bobby"});
    EXPECT_EQ(discovered, 3);
}

TEST_F(LocalUsersFinderTest, ReresolvesOnItsOwnOnlyWhenSetTo)
{
    {
        BJBrowser browser(dnsSd, scheduler);
        browser.startServiceSearch(BJClient::kServiceType);
        dnsSd.find(u"bob@other/1"_s);
        dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
        // Two intervals pass and the count stays at 1, so without the setting a resolved service
        // is left alone. The block then ends this finder before the setting is changed.
        scheduler.advance(BJBrowser::kReresolveIntervalSeconds * 2);
        EXPECT_EQ(dnsSd.resolveCount, 1);
    }
    // Set before the finder is made, so that it holds for the finder's whole life.
    velmor::UserDefaults::standard().setObject(u"BonjourEnableReresolve"_s, Value(u"YES"_s));
    BJBrowser browser(dnsSd, scheduler);
    browser.startServiceSearch(BJClient::kServiceType);
    dnsSd.find(u"bob@other/1"_s);
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    EXPECT_EQ(dnsSd.resolveCount, 2); // one for each finder
    // Each interval that follows an answer brings one more resolve, from 2 to 3 and then to 4. The
    // second one is left unanswered on purpose for the time-out below.
    scheduler.advance(BJBrowser::kReresolveIntervalSeconds);
    EXPECT_EQ(dnsSd.resolveCount, 3);
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    scheduler.advance(BJBrowser::kReresolveIntervalSeconds);
    EXPECT_EQ(dnsSd.resolveCount, 4);
    // A re-resolve that is not answered in time is tried again, as a first resolve is.
    scheduler.advance(BJBrowser::kReresolveTimeoutSeconds);
    EXPECT_EQ(dnsSd.resolveCount, 5);
}

// A fetch waiting for a colleague's address holds its service: the finder's time-outs
// must still go with the finder (run under ASan).
TEST_F(LocalUsersFinderTest, PendingResolutionsEndWithTheFinderAndItsStop)
{
    // Holding the services keeps them alive beyond their finder, as a waiting fetch would. A
    // time-out tied to the service and not to the finder would then still fire.
    std::vector<std::shared_ptr<BJNetService>> held;
    {
        BJBrowser browser(dnsSd, scheduler);
        browser.startServiceSearch(BJClient::kServiceType);
        dnsSd.find(u"bob@other/1"_s);
        held.push_back(browser.serviceNamed(u"bob@other/1"_s));
    }
    BJBrowser stopped(dnsSd, scheduler);
    stopped.startServiceSearch(BJClient::kServiceType);
    dnsSd.find(u"cleo@third/1"_s);
    held.push_back(stopped.serviceNamed(u"cleo@third/1"_s));
    // The second way to end: this finder still exists but is stopped, and its pending time-outs
    // have to go just as they do with a destroyed one.
    stopped.stop();
    ASSERT_EQ(dnsSd.resolveCount, 2);

    scheduler.advance(BJBrowser::kResolveTimeoutSeconds * 4);
    EXPECT_EQ(dnsSd.resolveCount, 2);
    // The count of resolves alone could hide a timer that fires and does nothing, so the test also
    // checks that none is left waiting.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(LocalUsersFinderTest, AServiceThatVanishedBeforeItResolvedIsLeftAlone)
{
    BJBrowser browser(dnsSd, scheduler);
    browser.startServiceSearch(BJClient::kServiceType);
    dnsSd.find(u"bob@other/1"_s);
    const std::shared_ptr<BJNetService> held = browser.serviceNamed(u"bob@other/1"_s); // as a waiting fetch does
    // A copy, because the removal ends the resolution and the fake then has none to hand out. The
    // late calls below can only be made through it.
    const auto late = dnsSd.resolving(u"bob@other/1"_s)->callbacks;
    dnsSd.remove(u"bob@other/1"_s);
    // The vanishing is posted although the service never resolved and so was never reported as
    // discovered. A listener has to cope with a name it does not know.
    EXPECT_EQ(vanished, 1);

    scheduler.advance(BJBrowser::kResolveTimeoutSeconds * 4);
    EXPECT_EQ(dnsSd.resolveCount, 1);
    EXPECT_EQ(dnsSd.resolving(u"bob@other/1"_s), nullptr);
    // Whatever still arrives for it reports nothing.
    late.failed(u"timeout"_s);
    // Built by hand, since the fake can no longer answer for a service whose resolution has ended.
    velmor::DnsSdResolvedService result;
    result.service = held->serviceName();
    result.port = 4711;
    result.txt = {"name=Bob"};
    late.resolved(result);
    late.txtChanged({"name=Bob"});
    EXPECT_EQ(dnsSd.resolveCount, 1);
    EXPECT_EQ(discovered, 0);
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_TRUE(browser.services().empty());
}

TEST_F(LocalUsersFinderTest, AServiceSeenOnTwoInterfacesGoesWhenTheLastLosesIt)
{
    BJBrowser browser(dnsSd, scheduler);
    browser.startServiceSearch(BJClient::kServiceType);
    dnsSd.find(u"bob@other/1"_s, 2);
    dnsSd.find(u"bob@other/1"_s, 3);
    // The same name on a second interface is the same service, so it is not resolved again. The
    // finder only notes that it is seen there too.
    EXPECT_EQ(dnsSd.resolveCount, 1);
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    EXPECT_EQ(discovered, 1);

    dnsSd.remove(u"bob@other/1"_s, 2);
    EXPECT_EQ(vanished, 0);
    ASSERT_EQ(browser.resolvedServices().size(), 1u);
    // It is followed on the interface that still sees it, and nothing new is reported.
    ASSERT_NE(dnsSd.resolving(u"bob@other/1"_s), nullptr);
    EXPECT_EQ(dnsSd.resolving(u"bob@other/1"_s)->service.interfaceIndex, 3);
    // The move to interface 3 began a new resolve. Its answer carries the known record, so the
    // count of discoveries stays at 1.
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob"});
    EXPECT_EQ(discovered, 1);

    dnsSd.remove(u"bob@other/1"_s, 3);
    EXPECT_EQ(vanished, 1);
    EXPECT_TRUE(browser.services().empty());
}

TEST_F(LocalUsersClientTest, WithoutDnsSdItSaysSoOnceAndTheRestGoesOn)
{
    const velmor::test::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus");
    const auto none = velmor::DnsSd::createAvahi();
    // The capture starts after the DNS-SD has been created, so what it holds comes from starting
    // the clients.
    velmor::test::CapturedStderr captured;
    // Two clients are started one after the other on the same DNS-SD. Both starts succeed, but the
    // text may appear only once in all, so the second has to stay silent.
    for (int start = 0; start < 2; ++start) {
        BJClient client(*none, scheduler);
        ASSERT_TRUE(client.initWithClientType(BJClient::kServiceType, false, Dictionary{{u"name"_s, u"Ann"_s}}));
        EXPECT_NE(client.server(), nullptr); // it listens; the publication waits for a DNS-SD that never comes
    }
    EXPECT_EQ(captured.text().count(u"Local Users cannot start: DNS-SD is not available here"_s), 1) << captured.text().toStdString();
}

TEST(DnsSdTest, WithoutASystemBusItSaysSoAndFindsNothing)
{
    // The address points to a socket that does not exist and must be set before createAvahi, which
    // is where the connection to the bus is tried: the state is already Failed right after it.
    const velmor::test::ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus");
    const auto dnsSd = velmor::DnsSd::createAvahi();
    EXPECT_EQ(dnsSd->state(), velmor::DnsSd::State::Failed);
    EXPECT_FALSE(dnsSd->lastError().isEmpty());
    int found = 0;
    const auto browse = dnsSd->browse(u"_velmor_2._tcp"_s, {}, {[&](const velmor::DnsSdServiceName&) { ++found; }, {}, {}});
    const auto publication = dnsSd->publish(u"ann@host/1"_s, u"_velmor_2._tcp"_s, {}, 4711, {"name=Ann"}, {});
    // The publication can be used as usual although nothing is on the network. Taking the new
    // record counts as success, so callers need no special case for a missing DNS-SD.
    EXPECT_TRUE(publication->setTxtRecord({"name=Ann B"}));
    EXPECT_EQ(found, 0);
}

} // namespace
