// The Local Users service on a DNS-SD whose network the test plays: what it publishes of
// the own user and lines, the call states it announces, the colleagues it makes of what
// others publish, their pictures, and switching itself off for a too long identity.

#include "local_users_fixture.h"

#include "localusers/BJBrowser.h"
#include "localusers/BJHash.h"
#include "localusers/BJNetService.h"

#include "connections/QKConnectionManager.h"
#include "contacts/ContactDataSourceAB.h"

#include "foundation/QKLog.h"

#include "QKTelephony/QKTelephonyNotifications.h"

#include "captured_stderr.h"
#include "qt_printers.h"
#include "trace_keys_on.h"
#include "wait_until.h"

#include <QBuffer>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace velmor::test {
namespace {

// Drives one BonjourServer through its whole life against a DNS-SD that the test plays, and reads
// the results at three places. What the server tells others is read from the published record;
// what it makes of others is read from its contacts and from changeCount, which rises when those
// contacts change. Lines and the own card have to be in place before startBonjourServer, because
// the record is built from them at the start. Colleagues are then fed in with appear, change and
// vanish, or with find and answer where the record and the address must come apart. Pictures
// travel over real loopback sockets, so those tests wait with waitUntil, while time-outs and
// retries run on the scheduler and move only when a test advances it.
const QString kPlugin = u"org.velmor.test.Office"_s;

class LocalUsersServiceTest : public LocalUsersServiceFixture {
protected:
    // The line goes into the list from which the next start builds the record, so adding one to a
    // running server publishes nothing by itself. The line is returned because some tests still
    // set its service or divertible flag afterwards.
    std::shared_ptr<OwnLine> addLine(const QString& id, const QString& number, const QString& international, bool isDefault,
                                     const QString& plugin = kPlugin)
    {
        auto line = std::make_shared<OwnLine>(id, number, international, isDefault, std::make_shared<NamedPlugin>(plugin));
        connections.append(line);
        return line;
    }
    // The default service number is that of the line most callers add first. Passing no number or
    // an empty one instead exercises the case in which the server has no line to tell about.
    void announce(std::int32_t state, const std::optional<QString>& party, const std::optional<QString>& serviceNumber = u"0001"_s)
    {
        server->setNewRemoteCallInfo(*RemoteCallInfo::remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
            u"unknown"_s, u"id-1"_s, state, party, serviceNumber));
    }
    std::shared_ptr<RemoteCallInfo> callInfo(const Contact& contact, const QString& line)
    {
        // An unknown line gives a null pointer, and the cast keeps it null, so a test has to
        // assert the result once before it reads through it.
        return std::dynamic_pointer_cast<RemoteCallInfo>(contact.remoteCallInfos().value(line));
    }
};

// Answers one picture request on 127.0.0.1 with `reply`, as a colleague's picture service does.
class PictureService {
public:
    explicit PictureService(QByteArray reply)
        : m_reply(std::move(reply))
    {
        // No port is given, so the system picks a free one and several services can run side by
        // side in one test. The port is known from here on and is read with port().
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            // The socket is also the context object of this connection, so the handler goes away
            // with the socket and is not called for one that is deleted.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                // TCP may deliver the request in pieces, so it is collected until the zero byte
                // that ends it. Counting here rather than on connection means that requests tells
                // how many complete requests were answered.
                if (m_request.endsWith('\0')) {
                    ++requests;
                    socket->write(m_reply);
                    // The disconnect waits until the written reply has gone out, so a large
                    // picture is not cut short, and the closed connection shows the reader that
                    // the reply is complete.
                    socket->disconnectFromHost();
                }
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_request;
};

TEST_F(LocalUsersServiceTest, PublishesTheOwnCardWithOneLinePerConnection)
{
    // The picture is set before the start because its hash is part of the record built there. Its
    // bytes are kept as well, to compare them with what the picture server hands out below.
    ownCard->setPhoto(picture(64, 64));
    const QByteArray ownPicture = ownCard->photoPNGData();
    const auto office = addLine(u"id-1"_s, u"0001"_s, u"+4930111"_s, true);
    office->service = u"svc-1"_s;
    addLine(u"id-2"_s, u"0002"_s, u"+4930222"_s, false, u"org.velmor.test.Mobile"_s);
    addLine(QString(), u"0003"_s, u"+4930333"_s, false); // no identifier: not published

    server->startBonjourServer();
    ASSERT_TRUE(server->isRunning());
    EXPECT_EQ(server->uniqueClientID(), BJClient::createInstanceID());
    const Dictionary record = published();
    EXPECT_EQ(record.value(u"name"_s), Value(u"Ann Example"_s));
    EXPECT_EQ(record.value(u"id"_s), Value(*server->uniqueClientID()));
    EXPECT_EQ(record.value(u"hash_pic"_s), Value(BJHash::fullHashOfData(ownPicture)));
    // The expected keys are "conn", the line number and a field name. The second line was given no
    // service, so it has no serviceID key here, and its absence is checked separately after the
    // loop.
    const Dictionary lines{
        {u"conn0001_number"_s, u"+4930111"_s}, {u"conn0001_pluginID"_s, kPlugin},
        {u"conn0001_serviceID"_s, u"svc-1"_s}, {u"conn0001_default"_s, u"YES"_s},
        {u"conn0001_state"_s, u"idle"_s},      {u"conn0001_name"_s, QString()},
        {u"conn0002_number"_s, u"+4930222"_s}, {u"conn0002_pluginID"_s, u"org.velmor.test.Mobile"_s},
        {u"conn0002_default"_s, u"NO"_s},      {u"conn0002_state"_s, u"idle"_s},
        {u"conn0002_name"_s, QString()},
    };
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        EXPECT_EQ(record.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(record.contains(u"conn0002_serviceID"_s));
    EXPECT_FALSE(record.contains(u"conn0003_number"_s));

    // The own picture is served to whoever asks for its hash, and nothing else is.
    for (const auto& [asked, expected] : std::vector<std::pair<QString, QByteArray>>{{BJHash::fullHashOfData(ownPicture), ownPicture},
                                                                                     {BJHash::fullHashOfData("other"), QByteArray()}}) {
        // The service is put together by hand with the loopback address and the port of the
        // server's own picture service, so the fetch needs neither a finder nor a resolve.
        auto service = std::make_shared<BJNetService>(DnsSdServiceName{*server->uniqueClientID(), u"_velmor_2._tcp"_s, u"local"_s});
        service->setAddress(QHostAddress::LocalHost, server->client()->server()->port());
        auto fetch = std::make_shared<BJHashedData>();
        fetch->initWithFullHash(asked, service);
        // Both outcomes end the wait, since the second round asks for a hash the server does not
        // hold. Success and failure are then told apart by the data: the picture's bytes in the
        // first round, empty in the second.
        struct Done : BJHashedDataDelegate {
            void didObtainHashedData(BJHashedData&) override { done = true; }
            void failedObtainHashedData(BJHashedData&, const Error&) override { done = true; }
            bool done = false;
        } done;
        // The delegate is a plain pointer to a local of this round, set before the fetch begins so
        // that no outcome can be missed.
        fetch->setDelegate(&done);
        fetch->obtainData(scheduler);
        ASSERT_TRUE(waitUntil([&] { return done.done; }, 10));
        EXPECT_EQ(fetch->data(), expected);
    }
}

// Runs through no picture, one below the limit and one at or above it, with a new start after each
// change because the hash is decided when the record is built.
TEST_F(LocalUsersServiceTest, APictureOf199BytesCountsAsNone)
{
    // A card whose picture data is too small to be a picture publishes none.
    server->startBonjourServer();
    EXPECT_FALSE(published().contains(u"hash_pic"_s));
    ownCard->setPhoto(picture(1, 1));
    // The size of a PNG depends on the encoder, so the test first makes sure that the tiny picture
    // really lies under the limit. Otherwise the check after the start would not be about the
    // limit at all.
    ASSERT_LT(ownCard->photoPNGData().size(), BonjourServer::kMinPictureBytes);
    server->startBonjourServer();
    EXPECT_FALSE(published().contains(u"hash_pic"_s));
    ownCard->setPhoto(picture(40, 40));
    ASSERT_GE(ownCard->photoPNGData().size(), BonjourServer::kMinPictureBytes);
    server->startBonjourServer();
    EXPECT_TRUE(published().contains(u"hash_pic"_s));
}

TEST_F(LocalUsersServiceTest, EachCallStateChangeIsPublishedForItsLine)
{
    addLine(u"id-1"_s, u"0001"_s, u"+4930111"_s, true);
    server->startBonjourServer();
    // The state number does not begin at zero, so the test takes the value after the start as its
    // base and counts from there.
    const std::uint64_t start = published().value(u"statenum"_s).string().toULongLong();
    struct Case {
        std::int32_t state;
        std::optional<QString> party;
        QString word;
        QString name;
    };
    // The words are coarser than the states: 3 and 4 both become "connected", and 7, which has no
    // word of its own, becomes "idle". The party is passed on whatever the state is, so even the
    // idle line of the last case carries the name Eve.
    const Case cases[] = {
        {1, u"Bob"_s, u"ringing"_s, u"Bob"_s},     {4, u"+49 30 9"_s, u"connected"_s, u"+49 30 9"_s},
        {0, std::nullopt, u"idle"_s, QString()},   {2, std::nullopt, u"ringout"_s, QString()},
        {3, u"Cleo"_s, u"connected"_s, u"Cleo"_s}, {5, u"Dan"_s, u"failed"_s, u"Dan"_s},
        {7, u"Eve"_s, u"idle"_s, u"Eve"_s},
    };
    std::uint64_t expected = start;
    for (const Case& c : cases) {
        announce(c.state, c.party);
        const Dictionary record = published();
        EXPECT_EQ(record.value(u"conn0001_state"_s), Value(c.word)) << c.state;
        EXPECT_EQ(record.value(u"conn0001_name"_s), Value(c.name)) << c.state;
        EXPECT_EQ(record.value(u"conn0001_number"_s), Value(u"+4930111"_s)) << "the line record comes along";
        // The expected number goes up by one for each case, those that publish "idle" included.
        // After the seven cases it stands at start + 7, which is the value compared again at the
        // end of the test.
        EXPECT_EQ(record.value(u"statenum"_s).string().toULongLong(), ++expected) << c.state;
    }

    // Without a service number nothing is told; while stopped nothing reaches anyone.
    announce(1, u"Zed"_s, std::nullopt);
    announce(1, u"Zed"_s, QString());
    EXPECT_EQ(published().value(u"conn0001_name"_s), Value(u"Eve"_s));
    // This is the key that an empty service number would produce if it were put between "conn" and
    // "_state".
    EXPECT_FALSE(published().contains(u"conn_state"_s));
    server->stop();
    EXPECT_TRUE(published().isEmpty()) << "stopping withdraws the record";
    announce(1, u"Zed"_s);
    // The number is read from the client because the record is gone by now. It still equals start
    // + 7, so the two announcements without a line and the one after the stop did not count.
    EXPECT_EQ(BJClient::stateNumber(), expected);
}

TEST_F(LocalUsersServiceTest, ColleaguesAppearChangeAndVanish)
{
    const auto office = addLine(u"id-1"_s, u"0001"_s, u"+4930111"_s, true);
    // The own line will agree to take over calls when it is asked, so canDivert below depends on
    // whether the server finds a line of the right plug-in to ask.
    office->divertible = true;
    server->startBonjourServer();
    // Zeroed after the start, so the counts below come from the colleagues alone: 1 when Bob
    // appears, 2 when he changes, 3 when his name goes, 4 and 5 when Cleo comes and goes, 6 when
    // Dan appears.
    changeCount = 0;

    appear(u"bob@other/1"_s,
           {"name=Bob", "conn0002_number=+49 30 222", "conn0002_pluginID=" + kPlugin.toUtf8(), "conn0002_serviceID=svc-b",
            "conn0002_default=YES", "conn0002_state=ringing", "conn0002_name=Zed", "conn0001_number=+4930111;evil",
            "conn0001_pluginID=org.velmor.test.Other", "conn0001_serviceID=svc-c", "conn0001_state=connected", "conn0003_state=ringing"});
    EXPECT_EQ(changeCount, 1);
    const std::shared_ptr<Contact> bob = colleague(u"bob@other/1"_s);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->name(), u"Bob"_s);
    EXPECT_EQ(bob->sourceType(), ContactSourceLocalUsers);
    EXPECT_EQ(bob->uniqueClientID(), u"bob@other/1"_s);
    const auto lines = bob->remoteServices();
    ASSERT_EQ(lines.size(), 2) << "a line without number is no line";
    EXPECT_EQ(lines[0]->connectionNumber(), u"0001"_s);
    EXPECT_EQ(lines[0]->telephoneNumber()->number(), u"+4930111"_s) << "only what can be dialled is kept";
    EXPECT_FALSE(lines[0]->isDefault());
    EXPECT_EQ(lines[1]->telephoneNumber()->number(), u"+4930222"_s);
    EXPECT_EQ(lines[1]->pluginID(), kPlugin);
    EXPECT_EQ(lines[1]->serviceID(), u"svc-b"_s);
    EXPECT_TRUE(lines[1]->isDefault());
    ASSERT_TRUE(callInfo(*bob, u"0002"_s));
    EXPECT_EQ(callInfo(*bob, u"0002"_s)->callState(), RemoteCallStateRingin);
    EXPECT_EQ(callInfo(*bob, u"0002"_s)->partyName(), u"Zed"_s);
    EXPECT_TRUE(callInfo(*bob, u"0002"_s)->canDivert()) << "an own line of the same plug-in can pick it up";
    // The own line was asked with the colleague's number and service identifier, and with the
    // number already cleaned: "+49 30 222" arrives as "+4930222".
    EXPECT_EQ(office->asked.value(0), u"+4930222|svc-b"_s);
    EXPECT_EQ(callInfo(*bob, u"0001"_s)->callState(), RemoteCallStateBusy) << "\"connected\" reads back as busy";
    EXPECT_FALSE(callInfo(*bob, u"0001"_s)->canDivert()) << "no own line of that plug-in";

    // Each change makes a new contact.
    change(u"bob@other/1"_s, {"name=Bob", "conn0002_number=+4930222", "conn0002_state=failed"});
    EXPECT_EQ(changeCount, 2);
    const std::shared_ptr<Contact> changed = colleague(u"bob@other/1"_s);
    ASSERT_TRUE(changed);
    // The earlier contact is still held by the test and keeps its old values. Code that holds a
    // contact across an update therefore has to look it up again by its identity.
    EXPECT_NE(changed->uid(), bob->uid());
    EXPECT_EQ(callInfo(*changed, u"0002"_s)->callState(), RemoteCallStateIdle) << "\"failed\" reads back as idle";

    // A record without a name is a colleague gone; so is a vanished one; an unknown one posts nothing.
    change(u"bob@other/1"_s, {"conn0002_number=+4930222"});
    EXPECT_FALSE(colleague(u"bob@other/1"_s));
    EXPECT_EQ(changeCount, 3);
    appear(u"cleo@third/1"_s, {"name=Cleo"});
    vanish(u"cleo@third/1"_s);
    EXPECT_TRUE(server->contacts().isEmpty());
    EXPECT_EQ(changeCount, 5);
    vanish(u"bob@other/1"_s);
    // Bob was already dropped when his record lost its name, so his vanishing finds nothing to
    // remove and the count stays at 5.
    EXPECT_EQ(changeCount, 5);

    // Stopping forgets them without telling anyone.
    appear(u"dan@fourth/1"_s, {"name=Dan"});
    server->stop();
    EXPECT_TRUE(server->contacts().isEmpty());
    EXPECT_EQ(changeCount, 6);
}

TEST_F(LocalUsersServiceTest, TheOwnRecordComingBackIsShownOnlyWhenAsked)
{
    server->startBonjourServer();
    const QString self = *server->uniqueClientID();
    appear(self, {"name=Ann Example"});
    EXPECT_TRUE(server->contacts().isEmpty());
    // The setting takes effect with the next record that arrives and needs no restart. That record
    // carries a statenum, so it differs from the one that was passed over before.
    UserDefaults::standard().setObject(u"BonjourShowSelf"_s, Value(true));
    change(self, {"name=Ann Example", "statenum=1"});
    EXPECT_TRUE(colleague(self));
}

TEST_F(LocalUsersServiceTest, LineNumbersAndStateWords)
{
    const Dictionary info{{u"conn0002_number"_s, u"2"_s}, {u"connabce_number"_s, u"x"_s},   {u"connABCD_number"_s, u"y"_s},
                          {u"conn0001_number"_s, u"1"_s}, {u"conn0003_state"_s, u"idle"_s}, {u"name"_s, u"n"_s}};
    // Only the _number keys count, so 0003 with nothing but a state is missing. The order is that
    // of the character codes: digits, then capitals, then small letters. The four characters need
    // not be digits.
    EXPECT_EQ(BonjourServer::serviceNumbersfromDict(info), (QStringList{u"0001"_s, u"0002"_s, u"ABCD"_s, u"abce"_s}));
    // The words are matched with their case, so "Ringing" falls back to 0 like a missing word. The
    // way there and back is not exact: state 4 is published as "connected" and is read back as 3.
    const std::pair<std::optional<QString>, std::int32_t> words[] = {
        {u"ringing"_s, 1}, {u"ringout"_s, 2}, {u"connected"_s, 3}, {u"idle"_s, 0}, {u"failed"_s, 0}, {u"Ringing"_s, 0}, {std::nullopt, 0}};
    for (const auto& [word, state] : words)
        EXPECT_EQ(BonjourServer::callStateForStateWord(word), state) << word.value_or(u"(none)"_s).toStdString();
}

TEST_F(LocalUsersServiceTest, AColleaguesPictureIsFetchedOnceAndThenComesFromTheCache)
{
    server->startBonjourServer();
    QByteArray data;
    {
        const QImage image = picture(50, 30);
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    PictureService service(data);
    // The hash is taken over the encoded bytes, not the pixels, so the service has to send exactly
    // the bytes that were hashed.
    const QByteArray hash = BJHash::fullHashOfData(data).toUtf8();
    appear(u"bob@other/1"_s, {"name=Bob", "hash_pic=" + hash}, service.port());
    EXPECT_TRUE(colleague(u"bob@other/1"_s)->photo().isNull()) << "no picture while it is fetched";
    // Read after the arrival has been counted, so the next rise can only come from the picture.
    // The picture needs the event loop to arrive, and that runs first inside waitUntil.
    const int before = changeCount;
    ASSERT_TRUE(waitUntil([&] { return changeCount > before; }, 10));
    EXPECT_EQ(colleague(u"bob@other/1"_s)->photo().size(), QSize(50, 30));
    EXPECT_EQ(service.requests, 1);

    // Another colleague with the same picture, and the next start: from the cache.
    appear(u"cleo@third/1"_s, {"name=Cleo", "hash_pic=" + hash}, service.port());
    EXPECT_EQ(colleague(u"cleo@third/1"_s)->photo().size(), QSize(50, 30));
    server->startBonjourServer();
    // Dan's record names a working port as well, so a server that had lost its cache at the
    // restart would fetch again and the request count would become 2.
    appear(u"dan@fourth/1"_s, {"name=Dan", "hash_pic=" + hash}, service.port());
    EXPECT_EQ(colleague(u"dan@fourth/1"_s)->photo().size(), QSize(50, 30));
    EXPECT_EQ(service.requests, 1);
}

// Encodes once and returns the bytes. Callers keep this array and use it both for the hash and for
// the reply, since the two have to agree byte for byte.
QByteArray pngOf(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

TEST_F(LocalUsersServiceTest, ARecordBeforeTheAddressFetchesThePictureOnceResolved)
{
    server->startBonjourServer();
    const QByteArray data = pngOf(picture(40, 20));
    PictureService service(data);
    // find makes the service known without an address, and change then delivers its record. The
    // colleague can be shown from that, but there is no place yet from which to fetch the picture.
    dnsSd.find(u"bob@other/1"_s);
    change(u"bob@other/1"_s, {"name=Bob", "hash_pic=" + BJHash::fullHashOfData(data).toUtf8()});
    ASSERT_NE(colleague(u"bob@other/1"_s), nullptr);
    EXPECT_TRUE(colleague(u"bob@other/1"_s)->photo().isNull());

    dnsSd.answer(u"bob@other/1"_s, {"name=Bob", "hash_pic=" + BJHash::fullHashOfData(data).toUtf8()}, service.port());
    ASSERT_TRUE(waitUntil([&] { return !colleague(u"bob@other/1"_s)->photo().isNull(); }, 10));
    EXPECT_EQ(colleague(u"bob@other/1"_s)->photo().size(), QSize(40, 20));
    // The same hash came twice, before the address and with it. One request shows that the waiting
    // fetch was continued and no second one was started beside it.
    EXPECT_EQ(service.requests, 1);
}

// Every close of the preferences window restarts the service; a fetch that waits for a
// colleague's address must not leave the old finder's time-outs behind (run under ASan).
TEST_F(LocalUsersServiceTest, ARestartWithAFetchWaitingForAnAddressLeavesNothingRunning)
{
    // Without this setting the closing of the preferences would stop the service instead of
    // restarting it, and the test would not reach the case it is about.
    UserDefaults::standard().setObject(u"BonjourEnabled"_s, Value(true));
    server->startBonjourServer();
    dnsSd.find(u"bob@other/1"_s);
    change(u"bob@other/1"_s, {"name=Bob", "hash_pic=" + BJHash::fullHashOfData("not fetched yet").toUtf8()});
    NotificationCenter::defaultCenter().post(u"PreferencesWindowClosed"_s);
    ASSERT_TRUE(server->isRunning());

    scheduler.advance(BJBrowser::kResolveTimeoutSeconds * 4);
    // The one resolve is that of the first finder. The new finder has been told of no service, so
    // a higher count could only come from a time-out of the old one that was still running.
    EXPECT_EQ(dnsSd.resolveCount, 1);
    EXPECT_TRUE(server->contacts().isEmpty());
}

TEST_F(LocalUsersServiceTest, AFailedPictureFetchIsTracedAndTriedAgainAfterAWait)
{
    const TraceKeysOn traced({u"TraceBonjourTransmission"_s});
    server->startBonjourServer();
    const QByteArray data = pngOf(picture(50, 30));
    // Both services are asked for this same hash, but only the second one holds the bytes that
    // belong to it.
    const QByteArray hashEntry = "hash_pic=" + BJHash::fullHashOfData(data).toUtf8();
    PictureService liar(QByteArray(500, 'x')); // not the picture its hash names
    PictureService honest(data);
    {
        CapturedStderr captured;
        appear(u"bob@other/1"_s, {"name=Bob", hashEntry}, liar.port());
        // The failure sets no picture, so the traced error text is what shows that the fetch has
        // ended. The retry wait must have begun before the test goes on.
        ASSERT_TRUE(waitUntil([&] { return captured.text().contains(u"(NSError)"_s); }, 10));
    }
    // Within the wait an update fetches nothing; the colleague moves meanwhile.
    change(u"bob@other/1"_s, {"name=Bob", hashEntry, "statenum=2"});
    dnsSd.answer(u"bob@other/1"_s, {"name=Bob", hashEntry}, honest.port());
    scheduler.advance(BonjourServer::kFirstFetchRetrySeconds);
    change(u"bob@other/1"_s, {"name=Bob", hashEntry, "statenum=3"});
    ASSERT_TRUE(waitUntil([&] { return !colleague(u"bob@other/1"_s)->photo().isNull(); }, 10));
    // One request here proves that the update inside the wait fetched nothing. One at the other
    // service proves that the retry used the address learned meanwhile and not the one that had
    // failed.
    EXPECT_EQ(liar.requests, 1);
    EXPECT_EQ(honest.requests, 1);
}

// Colleagues that share a picture share one small decoded image, however large the
// picture and however often they update.
TEST_F(LocalUsersServiceTest, TwentyColleaguesSharingOnePictureShareOneDecodedImage)
{
    server->startBonjourServer();
    // Far larger than the side allowed for a decoded picture, so the size check below fails if the
    // image is kept as it was sent.
    const QByteArray data = pngOf(picture(4096, 4096));
    PictureService service(data);
    const QByteArray hashEntry = "hash_pic=" + BJHash::fullHashOfData(data).toUtf8();
    QStringList identities;
    for (int i = 0; i < 20; ++i) {
        // arg replaces both places of %1 at once, so i = 3 gives "user3@host3/1" and all twenty
        // identities differ.
        identities.append(u"user%1@host%1/1"_s.arg(i));
        appear(identities.last(), {"name=User " + QByteArray::number(i), hashEntry}, service.port());
    }
    const auto allShown = [&] {
        return std::all_of(identities.cbegin(), identities.cend(), [&](const QString& id) { return !colleague(id)->photo().isNull(); });
    };
    ASSERT_TRUE(waitUntil(allShown, 30));
    for (int update = 0; update < 3; ++update) {
        for (const QString& id : std::as_const(identities))
            change(id, {"name=Someone", hashEntry, "statenum=" + QByteArray::number(update)});
    }
    // Checked directly and without waiting: the event loop has not run since the updates, so the
    // pictures cannot have come from a new fetch or a later decoding.
    ASSERT_TRUE(allShown()) << "an update takes the decoded picture at once";
    const QImage first = colleague(identities.first())->photo();
    EXPECT_LE(std::max(first.width(), first.height()), localusers::ColleaguePictures::kDecodedPictureSide);
    for (const QString& id : std::as_const(identities))
        EXPECT_EQ(colleague(id)->photo().cacheKey(), first.cacheKey()) << id.toStdString();
    EXPECT_EQ(service.requests, 1);
}

TEST_F(LocalUsersServiceTest, TheNumberOfColleaguesIsBounded)
{
    server->startBonjourServer();
    // The loop runs up to and including the limit, so it offers one colleague more than fits. With
    // a limit of N the indexes are 0 to N, and the one with index N is turned away.
    for (qsizetype i = 0; i <= BonjourServer::kMaxColleagues; ++i)
        appear(u"user%1@host/1"_s.arg(i), {"name=User"});
    EXPECT_EQ(server->contacts().size(), BonjourServer::kMaxColleagues);
    EXPECT_FALSE(server->contacts().contains(u"user%1@host/1"_s.arg(BonjourServer::kMaxColleagues)));
    vanish(u"user0@host/1"_s);
    // Being turned away is not remembered: once user0 has freed a place, the next update of the
    // refused colleague is enough to let it in.
    change(u"user%1@host/1"_s.arg(BonjourServer::kMaxColleagues), {"name=User", "statenum=2"});
    EXPECT_TRUE(server->contacts().contains(u"user%1@host/1"_s.arg(BonjourServer::kMaxColleagues)));
}

TEST_F(LocalUsersServiceTest, PictureDataThatIsNoImageShowsTheNoUserPicture)
{
    server->startBonjourServer();
    // The hash matches these bytes, so the fetch itself succeeds and the data enters the cache. It
    // is the decoding that finds no image in it.
    const QByteArray data(500, 'x');
    PictureService service(data);
    appear(u"bob@other/1"_s, {"name=Bob", "hash_pic=" + BJHash::fullHashOfData(data).toUtf8()}, service.port());
    const int before = changeCount;
    ASSERT_TRUE(waitUntil([&] { return changeCount > before; }, 10));
    // The arrival sets no picture; the next update takes the data from the cache.
    change(u"bob@other/1"_s, {"name=Bob", "hash_pic=" + BJHash::fullHashOfData(data).toUtf8(), "statenum=2"});
    EXPECT_FALSE(colleague(u"bob@other/1"_s)->photo().isNull());
}

TEST_F(LocalUsersServiceTest, ConnectedLinesArePublishedAndRemovedOnesLeaveAtTheNextStart)
{
    server->startBonjourServer();
    EXPECT_FALSE(published().contains(u"conn0004_number"_s));
    auto late = std::make_shared<OwnLine>(u"id-4"_s, u"0004"_s, u"+4930444"_s, false, std::make_shared<NamedPlugin>(kPlugin));
    // The line is never added to the list of connections, and the server learns of it from the
    // notification's object alone. That is why the restart further down, which builds from the
    // list, no longer has it.
    NotificationCenter::defaultCenter().post(QKTelephonyConnectionConnectedSuccessfullyNotification, late.get());
    EXPECT_EQ(published().value(u"conn0004_number"_s), Value(u"+4930444"_s));

    Notification removed;
    removed.name = kQKDidRemoveConnectionNotification;
    // The removal carries the line's identifier as a value, whereas the connected notification
    // carries the line itself as its object.
    removed.objectValue = Value(u"id-4"_s);
    NotificationCenter::defaultCenter().post(removed);
    EXPECT_TRUE(published().contains(u"conn0004_number"_s)) << "left until the next rebuild";
    server->startBonjourServer();
    EXPECT_FALSE(published().contains(u"conn0004_number"_s));
}

TEST_F(LocalUsersServiceTest, AnIdentityLongerThan63BytesSwitchesLocalUsersOff)
{
    int hidden = 0;
    server->setHideBonjourWindow([&] { ++hidden; });
    // The part of the identity that is not the login, measured while USER is still unchanged. For
    // "ann@office-pc/1" it would be 15 - 3 = 12, and a 63-character identity then needs a login of
    // 51: fifty "u" and the last character.
    const qsizetype rest = BJClient::createInstanceID().size() - qEnvironmentVariable("USER").size();
    struct Case {
        qsizetype characters;
        QString lastOfLogin;
        bool runs;
    };
    // A DNS-SD label is 63 bytes: one "ü" makes 63 characters 64 bytes.
    const Case cases[] = {{63, u"u"_s, true}, {64, u"u"_s, false}, {63, u"\u00fc"_s, false}, {62, u"\u00fc"_s, true}};
    int refused = 0;
    for (const Case& c : cases) {
        const QString login = QString(c.characters - rest - 1, u'u') + c.lastOfLogin;
        const ScopedEnv user("USER", login.toUtf8());
        // Set again in each round, because a refusal turns the setting off and the next case must
        // not start from that.
        UserDefaults::standard().setObject(u"BonjourEnabled"_s, Value(true));
        ASSERT_EQ(BJClient::createInstanceID().size(), c.characters);
        server->startBonjourServer();
        // Counted before the checks, since the window is hidden and the alert shown once for each
        // refusal. After the four cases the count has gone 0, 1, 2, 2.
        refused += c.runs ? 0 : 1;
        const std::string label = u"%1 characters ending in %2"_s.arg(c.characters).arg(c.lastOfLogin).toStdString();
        EXPECT_EQ(server->isRunning(), c.runs) << label;
        EXPECT_EQ(UserDefaults::standard().boolForKey(u"BonjourEnabled"_s), c.runs) << label;
        EXPECT_EQ(hidden, refused) << label;
        EXPECT_EQ(alerts->shown().size(), refused) << label;
    }
    EXPECT_EQ(alerts->shown().value(0).alert.messageText, u"Your hostname is too long!"_s);
}

// Machines cloned from one image share the kernel's host name and the login: the name
// the machine is announced under tells them apart.
TEST_F(LocalUsersServiceTest, TheIdentityTakesTheHostNameTheMachineIsAnnouncedUnder)
{
    // Has to be set before the start, as the identity is formed there and is then used to
    // recognise the own record.
    dnsSd.announcedHost = u"office-pc-2"_s;
    server->startBonjourServer();
    EXPECT_EQ(server->uniqueClientID(), u"ann@office-pc-2/1"_s);
    // This is the identity the other machine has. Because the own one now differs from it, the
    // record counts as a colleague's and is not passed over as the own one coming back.
    appear(u"ann@office-pc/1"_s, {"name=Ann Clone"});
    EXPECT_NE(colleague(u"ann@office-pc/1"_s), nullptr);
}

TEST_F(LocalUsersServiceTest, ClosingThePreferencesRestartsOnlyWhenEnabled)
{
    server->startBonjourServer();
    appear(u"bob@other/1"_s, {"name=Bob"});
    // The order matters: the first round finds a running service with Bob in it and restarts it,
    // the second stops the one that the first has left running.
    for (const bool enabled : {true, false}) {
        UserDefaults::standard().setObject(u"BonjourEnabled"_s, Value(enabled));
        NotificationCenter::defaultCenter().post(u"PreferencesWindowClosed"_s);
        EXPECT_EQ(server->isRunning(), enabled);
        EXPECT_TRUE(server->contacts().isEmpty()) << "a restart forgets the colleagues";
    }
}

// The own card is read from the desktop contacts, whose first reading may end after the
// service started: a new reading that changes the card's name or picture starts the
// service again with it; one that changes neither leaves it running as it is.
TEST_F(LocalUsersServiceTest, AnOwnCardChangedInTheContactsIsPublishedAgain)
{
    server->startBonjourServer();
    // Bob serves as the mark of a restart. A restart forgets the colleagues, so he is still there
    // only if the service was left alone.
    appear(u"bob@other/1"_s, {"name=Bob"});
    ASSERT_EQ(server->contacts().size(), 1);
    NotificationCenter::defaultCenter().post(kAddressBookStoreDidChangeNotification);
    EXPECT_EQ(server->contacts().size(), 1) << "nothing changed: no restart";

    ownCard->setName(u"Ann Renamed"_s);
    NotificationCenter::defaultCenter().post(kAddressBookStoreDidChangeNotification);
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(published().value(u"name"_s), Value(u"Ann Renamed"_s));

    // Makes sure that no picture is published yet, so that the hash found below can only come from
    // the new picture and not from the restart for the name.
    EXPECT_FALSE(published().contains(u"hash_pic"_s));
    ownCard->setPhoto(picture(64, 64));
    ASSERT_GE(ownCard->photoPNGData().size(), BonjourServer::kMinPictureBytes);
    NotificationCenter::defaultCenter().post(kAddressBookStoreDidChangeNotification);
    EXPECT_TRUE(published().contains(u"hash_pic"_s));

    server->stop();
    ownCard->setName(u"Ann Stopped"_s);
    NotificationCenter::defaultCenter().post(kAddressBookStoreDidChangeNotification);
    EXPECT_FALSE(server->isRunning()) << "a stopped service stays stopped";
}

} // namespace
} // namespace velmor::test
