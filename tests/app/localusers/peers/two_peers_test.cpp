// Two instances find each other over a real Avahi: each one in a network namespace of
// its own (joined to the other by a veth pair) with its own host name, system bus and
// avahi-daemon. Each publishes, finds the other, reads its record, fetches its picture,
// sees its record change, and survives its own daemon stopping and starting again; the
// real client tool avahi-browse sees the record we composed. Both run with one kernel
// host name and login, as clones of one machine do: the names their daemons announce
// keep them apart. Each also announces a picture it serves wrong: the other's fetch of
// it fails, every time it is asked for.

#include "two_namespaces.h"

#include "localusers/BJClient.h"
#include "localusers/BJHash.h"

#include "qt_printers.h"

using namespace Qt::Literals::StringLiterals;
using namespace velmor::test::peers;
using velmor::test::waitUntil;

namespace {

QByteArray pictureOf(const QString& peer)
{
    return QByteArray(3000, peer.at(0).toLatin1()) + peer.toUtf8();
}
// A picture each peer announces and then serves wrong: the other one's fetch fails.
QByteArray promisedPictureOf(const QString& peer)
{
    return "promised by " + peer.toUtf8();
}

struct Peer : BJClientDelegate {
    void didReceiveInfo(BJClient& client, const std::optional<BJUserInfo>& received, const QString& identity) override
    {
        if (identity == client.uniqueClientID())
            return;
        if (!received || !received->texts.contains(u"name"_s)) {
            ++vanished;
            info.reset();
            return;
        }
        info = received;
        otherIdentity = identity;
    }
    std::optional<QByteArray> dataNeededForHash(BJClient&, const BJHash& hash) override
    {
        ++served;
        if (hash.fullHash() == BJHash::fullHashOfData(promised))
            return QByteArray("not what was promised");
        return hash.fullHash() == BJHash::fullHashOfData(picture) ? std::optional(picture) : std::nullopt;
    }
    QString text(const QString& key) const { return info ? info->texts.value(key).stringValue().value_or(QString()) : QString(); }

    QByteArray picture;
    QByteArray promised;
    std::optional<BJUserInfo> info;
    QString otherIdentity;
    int vanished = 0;
    int served = 0;
};

struct Fetched : BJHashedDataDelegate {
    void didObtainHashedData(BJHashedData&) override { done = true; }
    void failedObtainHashedData(BJHashedData&, const velmor::Error& error) override
    {
        done = true;
        failure = error.description();
    }
    bool done = false;
    QString failure;
};

void runPeer(const QString& me, const QString& other)
{
    PeerNetwork network(me);
    SKIP_PEER_UNLESS(network.skipReason().isEmpty(), network.skipReason());
    ASSERT_TRUE(network.dnsSdRuns()) << network.dnsSd->lastError().toStdString();
    const auto& dnsSd = network.dnsSd;
    AvahiDaemon& daemon = *network.daemon;

    Peer peer;
    peer.picture = pictureOf(me);
    peer.promised = promisedPictureOf(me);
    BJHash hash;
    hash.initWithData(peer.picture, std::nullopt);
    BJHash promisedHash;
    promisedHash.initWithData(peer.promised, std::nullopt);
    BJClient client(*dnsSd);
    ASSERT_TRUE(client.initWithClientType(BJClient::kServiceType, false, velmor::Dictionary{{u"name"_s, peerName(me)}},
                                          {{u"hash_pic"_s, hash}, {u"hash_promised"_s, promisedHash}}));
    client.setDelegate(&peer);
    ASSERT_NE(client.server(), nullptr);
    EXPECT_EQ(client.uniqueClientID().section(u'@', 1), hostOf(me) + u"/1"_s);

    // The other one's record.
    ASSERT_TRUE(waitUntil([&] { return peer.text(u"name"_s) == peerName(other); }, kNetworkSeconds)) << "the other peer was not found";
    EXPECT_EQ(peer.otherIdentity.section(u'@', 1), hostOf(other) + u"/1"_s);
    EXPECT_EQ(peer.text(u"id"_s), peer.otherIdentity);
    EXPECT_EQ(peer.text(u"txtvers"_s), u"1"_s);
    EXPECT_EQ(peer.text(u"statenum"_s).toULongLong() % 10000, 0u);
    ASSERT_TRUE(peer.info->hashed.contains(u"hash_pic"_s));

    // Its picture, fetched from its listener through the resolved address.
    const std::shared_ptr<BJHashedData> picture = peer.info->hashed.at(u"hash_pic"_s);
    EXPECT_EQ(picture->fullHash(), BJHash::fullHashOfData(pictureOf(other)));
    Fetched fetched;
    picture->setDelegate(&fetched);
    picture->obtainData();
    ASSERT_TRUE(waitUntil([&] { return fetched.done; }, kNetworkSeconds));
    EXPECT_EQ(fetched.failure, QString());
    EXPECT_EQ(picture->data(), pictureOf(other));

    // A picture the other one serves wrong: the fetch fails and takes nothing; a new
    // fetch asks again.
    ASSERT_TRUE(peer.info->hashed.contains(u"hash_promised"_s));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto promised = std::make_shared<BJHashedData>();
        promised->initWithFullHash(peer.info->hashed.at(u"hash_promised"_s)->fullHash(), picture->netService());
        Fetched failed;
        promised->setDelegate(&failed);
        promised->obtainData();
        ASSERT_TRUE(waitUntil([&] { return failed.done; }, kNetworkSeconds)) << attempt;
        EXPECT_FALSE(failed.failure.isEmpty()) << attempt;
        EXPECT_FALSE(promised->isObtained()) << attempt;
    }

    // The real client tool sees our record as we composed it.
    QString browsed;
    const QString avahiBrowse = QStandardPaths::findExecutable(u"avahi-browse"_s);
    if (avahiBrowse.isEmpty()) {
        ADD_FAILURE() << "avahi-browse is not installed (avahi-utils)";
    } else {
        // One look ends with what the daemon has resolved so far, which on a busy machine
        // may not include our own record yet: look again until it does.
        QString ownLine;
        EXPECT_TRUE(waitUntil(
            [&] {
                browsed.clear();
                run(avahiBrowse, {u"-rpt"_s, u"_velmor_2._tcp"_s}, &browsed);
                ownLine = browsed.split(u'\n').filter(u"=;"_s).filter(client.uniqueClientID()).value(0);
                return !ownLine.isEmpty();
            },
            kNetworkSeconds))
            << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u"\"name=%1\""_s.arg(peerName(me)))) << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u"\"hash_pic=%1\""_s.arg(hash.fullHash()))) << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u"\"txtvers=1\""_s)) << browsed.toStdString();
        EXPECT_TRUE(ownLine.contains(u";%1;"_s.arg(client.server()->port()))) << browsed.toStdString();
    }

    // A name that is taken is published under the next one, as Avahi names them.
    QString first;
    QString second;
    const QString twin = u"twin-"_s + me;
    const auto one = dnsSd->publish(twin, u"_velmor_test._tcp"_s, {}, 9, {}, {[&](const QString& n) { first = n; }, {}});
    const auto two = dnsSd->publish(twin, u"_velmor_test._tcp"_s, {}, 10, {}, {[&](const QString& n) { second = n; }, {}});
    ASSERT_TRUE(waitUntil([&] { return !first.isEmpty() && !second.isEmpty(); }, 10));
    EXPECT_EQ(first, twin);
    EXPECT_EQ(second, twin + u" #2"_s);
    EXPECT_EQ(two->name(), twin + u" #2"_s);

    // A call-state announcement reaches the other side as a change of the record.
    BJCallState ringing;
    ringing.serviceNumber = u"0001"_s;
    ringing.state = u"ringing"_s;
    ringing.name = u"Zed"_s;
    client.setCallState(ringing);
    ASSERT_TRUE(waitUntil([&] { return peer.text(u"conn0001_state"_s) == u"ringing"_s; }, kNetworkSeconds))
        << "the other peer's change was not seen";
    EXPECT_EQ(peer.text(u"conn0001_name"_s), u"Zed"_s);
    EXPECT_GE(peer.text(u"statenum"_s).toULongLong() % 10000, 1u);

    // Our daemon goes away: the other one is gone for us; it comes back: found again.
    daemon.stop();
    ASSERT_TRUE(waitUntil([&] { return dnsSd->state() == velmor::DnsSd::State::Connecting; }, 10));
    EXPECT_TRUE(waitUntil([&] { return peer.vanished > 0 && !peer.info; }, 10));
    ASSERT_TRUE(daemon.start()) << daemon.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dnsSd->state() == velmor::DnsSd::State::Running; }, 10));
    ASSERT_TRUE(waitUntil([&] { return peer.text(u"name"_s) == peerName(other); }, kNetworkSeconds))
        << "the other peer was not found again";

    // Done: say so, and stay until the other one has said so too and has seen ours (it
    // tells through the shared folder), so that neither daemon goes before both saw.
    BJCallState done;
    done.serviceNumber = u"0009"_s;
    done.state = u"connected"_s;
    client.setCallState(done);
    EXPECT_TRUE(waitUntil([&] { return peer.text(u"conn0009_state"_s) == u"connected"_s; }, kNetworkSeconds));
    const QString shared = qEnvironmentVariable(kSharedFolderVariable);
    QFile seen(shared + u"/saw-done-"_s + me);
    EXPECT_TRUE(seen.open(QIODevice::WriteOnly));
    seen.close();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(shared + u"/saw-done-"_s + other); }, kNetworkSeconds));
}

TEST(TwoPeersTest, PublishFindReadFetchFollowAndSurviveTheDaemon)
{
    if (const QByteArray me = qgetenv(kPeerVariable); !me.isEmpty()) {
        const QString peer = QString::fromLatin1(me);
        runPeer(peer, otherPeer(peer));
        return;
    }
    runPeers(u"TwoPeersTest.*"_s);
}

} // namespace
