// The picture exchange between a listener and fetches on 127.0.0.1, with the peers'
// misbehaviour: unknown hashes, lies, silence, crowds and early closes.

#include "localusers/BJHash.h"
#include "localusers/BJHashedData.h"
#include "localusers/BJServer.h"
#include "localusers/BJStreamFeeder.h"

#include "core/scheduler.h"

#include "qt_printers.h"
#include "test_environment.h"
#include "wait_until.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using velmor::test::waitUntil;

namespace {

// The listener's side of the exchange: answers for one picture, and notes each hash asked for
// before deciding on the reply. Tests read the list to see that a request really reached the
// listener, and how often.
struct Served : BJServerDelegate {
    std::optional<QByteArray> needDataForHash(BJServer&, const QString& fullHash) override
    {
        requests.append(fullHash);
        if (lie)
            return QByteArray("something else entirely");
        return fullHash == BJHash::fullHashOfData(picture) ? std::optional(picture) : std::nullopt;
    }
    QByteArray picture;
    bool lie = false;
    QStringList requests;
};

// What one fetch reported. Callbacks are counted and collected instead of flagged, so a fetch that
// reported twice would fail the comparisons with one result.
struct Outcome : BJHashedDataDelegate {
    void didObtainHashedData(BJHashedData&) override { ++obtained; }
    void failedObtainHashedData(BJHashedData&, const velmor::Error& e) override { errors.append(e.code()); }
    int obtained = 0;
    QList<std::int64_t> errors;
    bool done() const { return obtained > 0 || !errors.isEmpty(); }
};

// Listener and fetches share one manual scheduler: their timeouts pass only when a test advances
// it, while the sockets work in real time under waitUntil(). The server is declared last and so
// destroyed first, while its delegate and the scheduler still exist.
class PictureFetchTest : public testing::Test {
protected:
    void SetUp() override
    {
        served.picture = QByteArray(2500, 'q') + QByteArray(3000, 'r'); // several chunks
        server = BJServer::serviceWithID(u"ann@host/1"_s, {}, nullptr, scheduler);
        ASSERT_NE(server, nullptr);
        ASSERT_NE(server->port(), 0);
        server->setDelegate(&served);
    }

    // The address is set by hand, so a fetch can be pointed at any local port, including one where
    // no picture listener answers.
    std::shared_ptr<BJNetService> serviceOn(quint16 port) const
    {
        auto service = std::make_shared<BJNetService>(velmor::DnsSdServiceName{u"ann@host/1"_s, u"_velmor_2._tcp"_s, u"local"_s});
        service->setAddress(QHostAddress::LocalHost, port);
        return service;
    }

    // The outcome is handed over as a plain pointer, so it must outlive the fetch. Callers declare
    // it before the returned object, which is then destroyed first.
    std::shared_ptr<BJHashedData> fetch(const QString& fullHash, quint16 port, Outcome& outcome)
    {
        auto data = std::make_shared<BJHashedData>();
        data->initWithFullHash(fullHash, serviceOn(port));
        data->setDelegate(&outcome);
        data->obtainData(scheduler);
        return data;
    }

    // A raw peer: sends `request`, optionally closes its sending side, and collects
    // everything until the listener closes.
    struct RawPeer {
        QTcpSocket socket;
        QByteArray received;
        bool closed = false;
    };
    // From 127.0.0.`host` (every address of 127/8 is the loopback).
    std::unique_ptr<RawPeer> rawPeer(const QByteArray& request, bool closeSending, int host = 1, bool reads = true)
    {
        auto peer = std::make_unique<RawPeer>();
        // The lambdas keep this plain pointer. It stays valid when the unique_ptr is returned or
        // moved into a vector, because the peer itself stays where it is on the heap.
        RawPeer* p = peer.get();
        if (reads)
            QObject::connect(&p->socket, &QTcpSocket::readyRead, [p] { p->received += p->socket.readAll(); });
        QObject::connect(&p->socket, &QTcpSocket::disconnected, [p] { p->closed = true; });
        // Binding before connecting fixes the source address, which is how a test poses as several
        // peers on one machine. It also creates the socket, so the descriptor used below exists.
        EXPECT_TRUE(p->socket.bind(QHostAddress(u"127.0.0.%1"_s.arg(host))));
        if (!reads) {
            // Both buffers have to be small, Qt's and the kernel's, or they would swallow much of
            // the reply for a peer that never reads. The kernel's is set before connecting, since
            // TCP settles its window scaling then.
            p->socket.setReadBufferSize(4096); // Qt stops reading from the socket once this is full
            const int small = 4096;
            ::setsockopt(static_cast<int>(p->socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        p->socket.connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(waitUntil([p] { return p->socket.state() == QAbstractSocket::ConnectedState; }));
        if (!request.isEmpty()) {
            p->socket.write(request);
            // Pushes the request out of Qt's buffer first: the shutdown below acts on the
            // descriptor directly, and bytes still held by Qt could no longer be sent after it.
            // Only the sending side closes, so a reply can still arrive.
            p->socket.flush();
        }
        if (closeSending)
            ::shutdown(static_cast<int>(p->socket.socketDescriptor()), SHUT_WR);
        return peer;
    }

    velmor::test::PrivateHome home;
    velmor::ManualScheduler scheduler;
    Served served;
    std::unique_ptr<BJServer> server;
};

TEST_F(PictureFetchTest, AGoodRequestBringsThePictureAndAnUnknownOneNothing)
{
    Outcome good;
    const auto picture = fetch(BJHash::fullHashOfData(served.picture), server->port(), good);
    ASSERT_TRUE(waitUntil([&] { return good.done(); }));
    EXPECT_EQ(good.obtained, 1);
    EXPECT_TRUE(picture->isObtained());
    EXPECT_EQ(picture->data(), served.picture);

    Outcome unknown;
    const auto nothing = fetch(u"0123456789abcdef0123456789abcdef01234567"_s, server->port(), unknown);
    ASSERT_TRUE(waitUntil([&] { return unknown.done(); }));
    // An empty reply counts as an answer: the fetch ends as obtained with length 0, not with an
    // error. Callers have to check the length to tell whether there is a picture.
    EXPECT_EQ(unknown.obtained, 1);
    EXPECT_TRUE(nothing->isObtained());
    EXPECT_EQ(nothing->length(), 0);
    EXPECT_EQ(served.requests, (QStringList{BJHash::fullHashOfData(served.picture), u"0123456789abcdef0123456789abcdef01234567"_s}));
}

TEST_F(PictureFetchTest, ALyingPeersDataIsNotTaken)
{
    served.lie = true;
    Outcome outcome;
    const auto data = fetch(BJHash::fullHashOfData(served.picture), server->port(), outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome.done(); }));
    // The lie arrives as a complete reply. The fetch finds it out by hashing what it received and
    // comparing that with the hash it asked for.
    EXPECT_EQ(outcome.errors, QList<std::int64_t>{BJHashedData::HashMismatch});
    EXPECT_FALSE(data->isObtained());
    data->obtainData(scheduler); // a failed fetch is not tried again
    EXPECT_EQ(served.requests.size(), 1);
}

TEST_F(PictureFetchTest, FetchesWithoutServiceOrWithDataOpenNoConnection)
{
    Outcome outcome;
    auto noService = std::make_shared<BJHashedData>();
    noService->initWithFullHash(BJHash::fullHashOfData(served.picture), nullptr);
    noService->setDelegate(&outcome);
    noService->obtainData(scheduler);
    auto given = std::make_shared<BJHashedData>();
    given->initWithFullHash(BJHash::fullHashOfData(served.picture), serviceOn(server->port()));
    given->setData(served.picture);
    given->obtainData(scheduler);
    // A running fetch keeps its timeout on this scheduler, so an empty one shows that neither call
    // started anything. The outcome stays untouched too: a fetch without a service reports no
    // failure, so nobody should wait for its callback.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_FALSE(noService->isObtained());
    EXPECT_TRUE(given->isObtained());
    EXPECT_FALSE(outcome.done());
}

TEST_F(PictureFetchTest, ASilentPeerTimesOutOnBothSides)
{
    // A colleague that accepts and never answers.
    QTcpServer mute;
    // The system completes the connection for a listening socket by itself, so the fetch gets
    // connected although nothing here ever reads its request.
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    Outcome outcome;
    const auto data = fetch(BJHash::fullHashOfData(served.picture), mute.serverPort(), outcome);
    ASSERT_TRUE(waitUntil([&] { return mute.hasPendingConnections(); }));
    // Stops one second short of the limit, then steps onto it: the timeout must fall exactly
    // there, not merely somewhere before the end.
    scheduler.advance(BJHashedData::kFetchTimeoutSeconds - 1);
    EXPECT_FALSE(outcome.done());
    scheduler.advance(1);
    EXPECT_EQ(outcome.errors, QList<std::int64_t>{BJHashedData::TimedOut});
    EXPECT_FALSE(data->isObtained());

    // A fetching peer that connects and sends nothing.
    const auto silent = rawPeer({}, false);
    // The listener must have taken the connection before time moves. Its deadline counts from
    // then, so an earlier advance would be lost on it.
    ASSERT_TRUE(waitUntil([&] { return server->liveConnectionCount() == 1; }));
    scheduler.advance(BJConnection::kRequestTimeoutSeconds);
    ASSERT_TRUE(waitUntil([&] { return silent->closed; }));
    EXPECT_EQ(silent->received, QByteArray());
    EXPECT_TRUE(waitUntil([&] { return server->liveConnectionCount() == 0; }));
}

TEST_F(PictureFetchTest, TheRequestExchangeByteByByte)
{
    const QByteArray hash = BJHash::fullHashOfData(served.picture).toUtf8();
    struct Case {
        const char* what;
        QList<QByteArray> pieces;
        bool closeSending;
        QByteArray reply;
    };
    // A request is the hash followed by one zero byte, and the picture is sent only for exactly
    // that. A missing end, extra bytes or too long a request end in a close with no data, as does
    // an empty hash.
    const Case cases[] = {
        {"whole request", {hash + '\0'}, false, served.picture},
        {"in pieces", {hash.left(7), hash.mid(7), QByteArray(1, '\0')}, false, served.picture},
        {"the zero byte alone", {QByteArray(1, '\0')}, false, {}},
        {"closed before the zero byte", {hash}, true, {}},
        {"bytes after the zero byte, then closed", {hash + '\0' + "more"}, true, {}},
        {"a request that never ends", {QByteArray(BJConnection::kMaxRequestBytes + 1, 'a')}, false, {}},
    };
    // The scheduler is not advanced in this loop, so every close is the listener's response to the
    // bytes or to the peer's close, not a timeout.
    for (const Case& c : cases) {
        const auto peer = rawPeer({}, false);
        for (const QByteArray& piece : c.pieces) {
            peer->socket.write(piece);
            ASSERT_TRUE(peer->socket.waitForBytesWritten(2000) || peer->socket.bytesToWrite() == 0);
            // Gives the listener a turn between pieces. Written back to back, they could reach it
            // in a single read, and the split request would not be tested.
            QCoreApplication::processEvents();
        }
        if (c.closeSending)
            ::shutdown(static_cast<int>(peer->socket.socketDescriptor()), SHUT_WR);
        ASSERT_TRUE(waitUntil([&] { return peer->closed; })) << c.what;
        EXPECT_EQ(peer->received, c.reply) << c.what;
    }
}

TEST_F(PictureFetchTest, TooManyConnectionsAreCapped)
{
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < BJServer::kMaxConnections; ++i)
        held.push_back(rawPeer({}, false, 10 + i / BJServer::kMaxConnectionsPerPeer));
    ASSERT_TRUE(waitUntil([&] { return server->liveConnectionCount() == BJServer::kMaxConnections; }));
    // An address with no connections yet, so only the total can be the reason to refuse it.
    const auto refused = rawPeer({}, false, 100);
    ASSERT_TRUE(waitUntil([&] { return refused->closed; }));
    EXPECT_EQ(server->liveConnectionCount(), BJServer::kMaxConnections);
    for (const auto& peer : held)
        EXPECT_FALSE(peer->closed);

    scheduler.advance(BJConnection::kRequestTimeoutSeconds); // the silent ones go
    ASSERT_TRUE(waitUntil([&] { return server->liveConnectionCount() == 0; }));
    Outcome outcome;
    const auto data = fetch(BJHash::fullHashOfData(served.picture), server->port(), outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome.done(); }));
    EXPECT_EQ(data->data(), served.picture);
}

// Silent connections of one peer take its own slots only: others are still served.
TEST_F(PictureFetchTest, OnePeerCannotTakeEverySlot)
{
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < BJServer::kMaxConnections; ++i)
        held.push_back(rawPeer({}, false, 2));
    // As many connections as the listener takes in all, but from one address: with a total of 16
    // and a share of 4, 12 would be closed. Waiting for the closed ones shows that all attempts
    // have been dealt with before the live ones are counted.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(held.cbegin(), held.cend(), [](const auto& peer) { return peer->closed; }) ==
               BJServer::kMaxConnections - BJServer::kMaxConnectionsPerPeer;
    }));
    EXPECT_EQ(server->liveConnectionCount(), BJServer::kMaxConnectionsPerPeer);
    const auto good = rawPeer(BJHash::fullHashOfData(served.picture).toUtf8() + '\0', false, 3);
    ASSERT_TRUE(waitUntil([&] { return good->closed; }));
    EXPECT_EQ(good->received, served.picture);
}

// A peer that asks and never reads holds its slot until the connection's deadline.
TEST_F(PictureFetchTest, APeerThatNeverReadsIsCutOffAtTheDeadline)
{
    served.picture = QByteArray(32 * 1024 * 1024, 'p'); // more than any socket buffers
    const auto stuck = rawPeer(BJHash::fullHashOfData(served.picture).toUtf8() + '\0', false, 4, false);
    // Once the delegate has been asked, the request is complete. What holds the slot from here on
    // is the sending of the reply.
    ASSERT_TRUE(waitUntil([&] { return served.requests.size() == 1; }));
    EXPECT_EQ(server->liveConnectionCount(), 1);
    scheduler.advance(BJConnection::kMaxConnectionSeconds - 1);
    EXPECT_EQ(server->liveConnectionCount(), 1);
    scheduler.advance(1);
    EXPECT_TRUE(waitUntil([&] { return server->liveConnectionCount() == 0; }, 5));
}

TEST(StreamFeederTest, GivesUpOnAPeerThatNeverReadsAndClosesItsSocket)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // With both times at zero the feeder gives up as soon as the peer stops taking data, so the
    // test needs no real waiting. The feeder closes pair[0] itself; the test closes only pair[1].
    const auto feeder = BJStreamFeeder::create(pair[0], u"nobody"_s, false, {std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    const QByteArray payload(1024 * 1024, 'x');
    feeder->feedData(payload);
    feeder->setEof();
    ASSERT_TRUE(waitUntil([&] { return feeder->isFinished(); }));
    EXPECT_GT(feeder->bytesSendTotal(), 0);
    EXPECT_LT(feeder->bytesSendTotal(), payload.size());
    // The feeder closed its side: what was sent can be read, then the end.
    QByteArray received;
    char buffer[65536];
    // Reads until the end of the stream, which comes only because the feeder closed its side; with
    // that still open, read() would block here for good.
    for (ssize_t n; (n = ::read(pair[1], buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    EXPECT_EQ(received.size(), feeder->bytesSendTotal());
    ::close(pair[1]);
}

TEST(StreamFeederTest, WritesEverythingInChunksAndClosesAtTheEnd)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const auto feeder = BJStreamFeeder::create(pair[0], u"reader"_s, false);
    // 2500 bytes, fed as 1000, 0 and 1500, so the pieces do not line up with the runs of letters
    // and a lost or swapped part would show. The empty piece must not pass for the end: that is
    // for setEof() to say.
    const QByteArray payload = QByteArray(1024, 'a') + QByteArray(1024, 'b') + QByteArray(452, 'c');
    feeder->feedData(payload.left(1000));
    feeder->feedData(QByteArray());
    feeder->feedData(payload.mid(1000));
    feeder->setEof();
    QByteArray received;
    char buffer[512];
    // These reads block and run no event loop, so the data and the close have to arrive without
    // one.
    for (ssize_t n; (n = ::read(pair[1], buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    EXPECT_EQ(received, payload);
    EXPECT_TRUE(waitUntil([&] { return feeder->isFinished(); }));
    EXPECT_EQ(feeder->bytesSendTotal(), payload.size());
    ::close(pair[1]);
}

} // namespace
