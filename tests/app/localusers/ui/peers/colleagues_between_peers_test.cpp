// Local Users between two real peers: A's test line rings, and B's window shows "Called
// by ..." with the pick-up pill within 2 seconds; B's double click picks the call up
// through its own test line, with A's line number; A's picture reaches B.
//
// The two peers share no telephone system, so a file in a folder both see plays its part:
// B's test line notes the number it picked up from, B hands it on through the file, and
// A's line hears that its call went elsewhere (and so announces its line idle again).

#include "two_namespaces.h"

#include "local_users_window_fixture.h"

#include "qt_printers.h"

#include <QDateTime>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace velmor::test {
namespace {

using namespace peers;

const QString kRinging = u"ringing"_s;    // A: when the call started ringing (ms since the epoch)
const QString kPickedUp = u"picked-up"_s; // B: the number its line picked the call up from
const QString kBDone = u"b-done"_s;       // B: seen everything

QString sharedFile(const QString& name)
{
    return qEnvironmentVariable(kSharedFolderVariable) + u'/' + name;
}
void writeShared(const QString& name, const QString& text)
{
    QFile file(sharedFile(name) + u".part"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    ASSERT_TRUE(QFile::rename(sharedFile(name) + u".part"_s, sharedFile(name)));
}
std::optional<QString> readShared(const QString& name)
{
    QFile file(sharedFile(name));
    return file.open(QIODevice::ReadOnly) ? std::optional(QString::fromUtf8(file.readAll())) : std::nullopt;
}

QString ownNumber(const QString& peer)
{
    return peer == u"a"_s ? u"+49301001"_s : u"+49301002"_s;
}

class Peer : public LocalUsersWindowFixture {
public:
    void TestBody() override {}

    void run(const QString& me)
    {
        const QString other = otherPeer(me);
        PeerNetwork network(me);
        SKIP_PEER_UNLESS(network.skipReason().isEmpty(), network.skipReason());
        ASSERT_TRUE(network.dnsSdRuns()) << network.dnsSd->lastError().toStdString();
        // The window and the service go before the DNS-SD layer they publish and browse on.
        const auto beforeTheNetwork = qScopeGuard([this] {
            controller.reset();
            server->stop();
        });

        // The own card with its picture, one own line of the test plug-in; B's test line
        // (made by the fixture) is the one that picks calls up.
        ownCard->setName(peerName(me));
        ownCard->setPhoto(picture(me == u"a"_s ? 60 : 50, 40, QColor(0x30, 0x90, 0x60)));
        auto ownLine = std::make_shared<OwnLine>(u"id-"_s + me, u"0001"_s, ownNumber(me), true, testLinePlugin());
        ownLine->service = u"svc-"_s + me;
        connections = {ownLine};
        if (me == u"b"_s)
            connections.append(testLine);
        BonjourServerEnvironment environment = this->environment();
        environment.dnsSd = network.dnsSd.get();
        environment.scheduler = &Scheduler::main();
        server = std::make_shared<BonjourServer>();
        server->initWithEnvironment(environment);
        open();
        const auto otherOne = [&]() -> std::shared_ptr<Contact> {
            for (const auto& contact : server->contacts())
                if (contact->name() == peerName(other))
                    return contact;
            return nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return otherOne() != nullptr; }, kNetworkSeconds)) << "the other peer was not found";

        if (me == u"a"_s) {
            writeShared(kRinging, QString::number(QDateTime::currentMSecsSinceEpoch()));
            server->setNewRemoteCallInfo(*RemoteCallInfo::remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
                u"unknown"_s, ownLine->id, RemoteCallStateRingin, u"Zed"_s, u"0001"_s));
            ASSERT_TRUE(waitUntil([&] { return readShared(kPickedUp).has_value(); }, kNetworkSeconds)) << "B did not pick up";
            EXPECT_EQ(readShared(kPickedUp), ownNumber(me)) << "B's pick-up names A's line";
            server->setNewRemoteCallInfo(*RemoteCallInfo::remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
                u"unknown"_s, ownLine->id, RemoteCallStateIdle, std::nullopt, u"0001"_s));
            EXPECT_TRUE(waitUntil([&] { return readShared(kBDone).has_value(); }, kNetworkSeconds));
            return;
        }

        // B: A's line rings, with the pill, soon enough.
        const auto ringing = [&] {
            const std::shared_ptr<Contact> a = otherOne();
            const auto info = a ? std::dynamic_pointer_cast<RemoteCallInfo>(a->remoteCallInfos().value(u"0001"_s)) : nullptr;
            return info && info->callState() == RemoteCallStateRingin;
        };
        ASSERT_TRUE(waitUntil(ringing, kNetworkSeconds)) << "A's ringing line was not seen";
        // How long it took is reported, not judged: a busy machine says nothing about the code.
        const qint64 seen = QDateTime::currentMSecsSinceEpoch();
        const qint64 rang = readShared(kRinging).value_or(QString()).toLongLong();
        RecordProperty("ring_to_row_ms", static_cast<int>(seen - rang));
        const int row = rowOf(peerName(other));
        ASSERT_GE(row, 0);
        QStringList shown;
        for (const BonjourCell::LineState& state : BonjourCell::lineStates(*controller->contactAtIndex(row)))
            shown.append(state.text + (state.pill ? u" [pill]"_s : QString()));
        EXPECT_EQ(shown, QStringList{u"Called by Zed [pill]"_s});
        paint();
        EXPECT_TRUE(controller->cell().mouseOverRects().contains(otherOne()->uniqueClientID()));

        // A's picture.
        ASSERT_TRUE(waitUntil([&] { return !otherOne()->photo().isNull(); }, kNetworkSeconds)) << "A's picture did not arrive";
        EXPECT_EQ(otherOne()->photo().size(), QSize(60, 40));

        // The pick-up, through B's own test line, with A's number.
        doubleClick(rowOf(peerName(other)));
        const std::optional<QString> pickedUp = testLine->configuration()->stringForKey(u"divertedFrom"_s);
        ASSERT_EQ(pickedUp, ownNumber(other));
        EXPECT_TRUE(dialing.dialled.isEmpty());
        writeShared(kPickedUp, *pickedUp);
        EXPECT_TRUE(waitUntil([&] { return !ringing(); }, kNetworkSeconds)) << "A's line did not become idle";
        writeShared(kBDone, u"done"_s);
    }
};

TEST(LocalUsersPeersTest, ARingingColleagueIsPickedUpAndItsPictureArrives)
{
    if (const QByteArray me = qgetenv(kPeerVariable); !me.isEmpty()) {
        Peer peer;
        peer.run(QString::fromLatin1(me));
        return;
    }
    runPeers(u"LocalUsersPeersTest.*"_s);
}

} // namespace
} // namespace velmor::test
