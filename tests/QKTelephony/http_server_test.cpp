/*
 * Runs an HTTP server inside the test process and checks, often byte for byte, what clients on the
 * loopback interface get back from it. The fixture creates the server, records its state changes
 * through a notification observer and binds a port in start(). A test then sends raw request
 * bytes, and the small handler classes either answer and close themselves or hold the request
 * open. Server and test share one thread, so the server makes progress only while a wait runs the
 * event loop. Its pending requests and open handlers are counted to show that nothing is left
 * behind.
 */
#include "QKTelephony/HTTPResponseHandler.h"
#include "QKTelephony/HTTPServer.h"

#include "captured_stderr.h"
#include "log_messages.h"
#include "loopback.h"
#include "trace_defaults.h"

#include "core/notification_center.h"
#include "core/scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using testing::ElementsAre;
using testing::HasSubstr;
using velmor::test::LoopbackClient;
using velmor::test::waitUntil;

namespace {

// A handler that answers "200 OK" with a body naming its class, for requests below one
// path. Each test uses paths of its own, as the handler list lives for the whole process.
template <int Priority, const char* Name, const char* PathPrefix, bool GetOnly>
class NamedHandler : public HTTPResponseHandler {
public:
    // Priority is an int, so a negative argument would turn into a huge unsigned value and put the
    // handler first instead of last.
    static std::uint64_t priority() { return Priority; }
    static bool canHandleRequest(const velmor::HTTPMessage&, const QString& method, const QUrl& url, const velmor::Dictionary&, HTTPServer&)
    {
        // With GetOnly set, a POST below the prefix is declined here and goes on to handlers of
        // lower priority. The method is compared case-sensitively.
        return url.path().startsWith(QLatin1StringView(PathPrefix)) && (!GetOnly || method == u"GET"_s);
    }
    void startResponse() override
    {
        // Holds a reference until the function returns, so that this object outlives
        // closeHandler() even if the server drops its own reference during that call.
        const auto self = shared_from_this();
        velmor::HTTPMessage response = velmor::HTTPMessage::createResponse(200);
        response.setBody(QByteArray(Name));
        writeResponse(response);
        m_server->closeHandler(self);
    }
};

// A string literal cannot be a template argument itself, so each name and path is an array with
// static storage whose address can be one.
constexpr char kTen[] = "ten";
constexpr char kEqualFirst[] = "equal-first";
constexpr char kEqualSecond[] = "equal-second";
constexpr char kRoutePath[] = "/route/";
constexpr char kEqualPath[] = "/equal/";
using TenForGet = NamedHandler<10, kTen, kRoutePath, true>;
using EqualFirst = NamedHandler<7, kEqualFirst, kEqualPath, false>;
using EqualSecond = NamedHandler<7, kEqualSecond, kEqualPath, false>;
constexpr char kClientBody[] = "for-clients";
constexpr char kClientPath[] = "/client/";
using ForClients = NamedHandler<10, kClientBody, kClientPath, false>;

// Writes its answer on the connection itself, not through writeResponse().
class DirectWriter : public HTTPResponseHandler {
public:
    static std::uint64_t priority() { return 10; }
    static bool canHandleRequest(const velmor::HTTPMessage&, const QString&, const QUrl& url, const velmor::Dictionary&, HTTPServer&)
    {
        return url.path().startsWith(u"/direct/"_s);
    }
    void startResponse() override
    {
        const auto self = shared_from_this();
        const QString path = m_url.path();
        // Both variants stop before the blank line, which comes with the next write. The server
        // therefore has to correct the Connection field of a header that no single write holds
        // completely. The "keep" variant also spells the field name in lower case.
        m_fileHandle->writeData(path.endsWith(u"/keep"_s) ? QByteArray("HTTP/1.1 200 OK\r\nconnection: keep-alive\r\nContent-Length: 2")
                                                          : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2"));
        m_fileHandle->writeData("\r\n\r\nok");
        m_server->closeHandler(self);
    }
};

// Records the requests it is given and answers none of them.
class HoldingHandler : public HTTPResponseHandler {
public:
    static std::uint64_t priority() { return 20; }
    static bool canHandleRequest(const velmor::HTTPMessage&, const QString&, const QUrl& url, const velmor::Dictionary&, HTTPServer&)
    {
        return url.path().startsWith(u"/hold/"_s);
    }
    // The server creates the handler objects, so the test reads what they saw through static
    // members. These keep their values from one test to the next, and a test that counts has to
    // reset s_started first.
    static inline int s_started = 0;
    static inline velmor::Dictionary s_lastFields;
    static inline QString s_lastMethod;
    // Without a call to closeHandler() the handler stays in the server's list and its connection
    // stays open until the server stops.
    void startResponse() override
    {
        ++s_started;
        s_lastFields = m_headerFields;
        s_lastMethod = m_requestMethod;
    }
};

// Counts the data reports of clients whose header is incomplete.
class CountingServer : public HTTPServer {
public:
    int dataReports = 0;
    // Clients whose header is still incomplete. Once it is complete, a request leaves this
    // container, and its handler appears in the one that handlerCount() reads.
    std::size_t pendingCount() const { return m_incomingRequests.size(); }
    std::size_t handlerCount() const { return m_responseHandlers.size(); }
    void receiveIncomingDataNotification(const velmor::FileHandleNotification& notification) override
    {
        ++dataReports;
        HTTPServer::receiveIncomingDataNotification(notification);
    }
};

class HTTPServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        velmor::test::useDefaults(u"http-server-test"_s, {{u"TraceHTTPServerTest"_s, true}});
        server = std::make_shared<CountingServer>();
        server->initWithTraceKey(u"TraceHTTPServerTest"_s, velmor::Dictionary{{QString(HTTPServerUserDataConnectionKey), u"PBX 1"_s}});
        // Tied to this one server, so other servers that a test creates do not add to the list.
        // The state is read during the notification, which makes every entry the state at the
        // moment of the post. Added after the initialisation, the observer sees only later
        // changes.
        stateObserver = velmor::NotificationCenter::defaultCenter().addObserver(
            QString(HTTPServerNotificationStateChanged), server.get(),
            [this](const velmor::Notification& n) { states.push_back(static_cast<const HTTPServer*>(n.object)->state()); });
    }
    void TearDown() override
    {
        // A test may have stopped the server itself, or its last start may have failed, so only a
        // running one is stopped here.
        if (server->state() == HTTPServerStateRunning)
            server->stopHTTPServer();
    }

    // Port 0 lets the system choose a free port, and the return value is the port really bound,
    // which can differ from the requested one. The state is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::uint16_t start(std::uint64_t port = 0)
    {
        server->startHTTPServerUsingPort(port);
        EXPECT_EQ(server->state(), HTTPServerStateRunning);
        return static_cast<std::uint16_t>(server->portnumber());
    }

    std::shared_ptr<CountingServer> server;
    std::vector<std::int32_t> states;
    // Declared last and so destroyed first, before the vector that the observer's callback writes
    // to.
    velmor::ObserverToken stateObserver;
};

TEST_F(HTTPServerTest, AnswersEveryRequestWithoutAHandler501AndClosesNamingTheUrlAsText)
{
    const std::uint16_t port = start();
    EXPECT_THAT(states, ElementsAre(HTTPServerStateStarting, HTTPServerStateRunning));

    LoopbackClient client(port);
    client.send("GET /nothing?a=1&b=<2> HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    const QByteArray answer = client.readUntilClosed();

    const qsizetype split = answer.indexOf("\r\n\r\n");
    // Everything below cuts the answer at this position, so the test ends here if there is no
    // blank line.
    ASSERT_GT(split, 0) << answer.constData();
    const QByteArray head = answer.left(split);
    EXPECT_TRUE(head.startsWith("HTTP/1.1 501 Not Implemented\r\n")) << head.constData();
    EXPECT_THAT(head.toStdString(), HasSubstr("Content-Type: text/html\r\n"));
    EXPECT_THAT(head.toStdString(), HasSubstr("Connection: close"));
    // Two encodings meet here: the angle brackets of the query are percent-encoded as part of the
    // URL, while the ampersand becomes an entity because the URL is placed in HTML as text.
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/nothing?a=1&amp;b=%3C2%3E";
    EXPECT_EQ(answer.mid(split + 4).toStdString(),
              QByteArray("<html><head><title>501 - Not Implemented</title></head><body><h1>501 - Not Implemented</h1>"
                         "<p>No handler exists to handle " +
                         url + ".</p></body></html>")
                  .toStdString());
    // Polled, because a client that sees its connection close does not prove that the server has
    // already emptied its lists.
    EXPECT_TRUE(waitUntil([&] { return server->handlerCount() == 0 && server->pendingCount() == 0; }));
}

TEST_F(HTTPServerTest, HandsAHeaderThatArrivesInThreePiecesOverOnceAfterTheLast)
{
    HTTPResponseHandler::registerHandler<HoldingHandler>();
    HoldingHandler::s_started = 0;
    const std::uint16_t port = start();
    LoopbackClient client(port);

    // The cuts fall inside the protocol version and inside a field name, so neither piece ends at
    // a line end. The last piece also carries bytes beyond the blank line, which must not disturb
    // the header.
    const QByteArray pieces[] = {"POST /hold/three HT", "TP/1.1\r\nHost: here\r\nX-Pie", "ce: third\r\n\r\nbody"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(HoldingHandler::s_started, 0);
        client.send(pieces[i]);
        // Each piece must be reported before the next is sent, since TCP could otherwise deliver
        // two of them in one read and the test would no longer show three arrivals.
        ASSERT_TRUE(waitUntil([&] { return server->dataReports == i + 1; }));
    }
    EXPECT_EQ(HoldingHandler::s_started, 1);
    EXPECT_EQ(HoldingHandler::s_lastMethod, u"POST"_s);
    EXPECT_EQ(HoldingHandler::s_lastFields.value(u"X-Piece"_s).string(), u"third"_s);
    EXPECT_EQ(server->pendingCount(), 0u);
    // The request has moved from the pending ones to a handler, and HoldingHandler never closes
    // itself, so exactly one remains.
    EXPECT_EQ(server->handlerCount(), 1u);
}

TEST_F(HTTPServerTest, RoutesByDescendingPriorityAndAmongEqualOnesTheLatestFirst)
{
    HTTPResponseHandler::registerHandler<TenForGet>();
    HTTPResponseHandler::registerHandler<EqualFirst>();
    HTTPResponseHandler::registerHandler<EqualSecond>();
    const auto list = HTTPResponseHandler::registeredHandlers();
    ASSERT_FALSE(list.isEmpty());
    // The base class comes last and takes what the others decline, which is where the 501 answers
    // below come from.
    EXPECT_EQ(list.last()->name(), u"HTTPResponseHandler"_s);

    const std::uint16_t port = start();
    // The POST shows that a handler which declines is passed over: TenForGet matches the path but
    // not the method. For /equal/b both handlers have priority 7 and accept the request, and the
    // one registered second answers.
    const struct {
        QByteArray request;
        QByteArray answerStart;
        QByteArray body;
    } cases[] = {
        {"GET /route/a HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "ten"},
        {"POST /route/a HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented", {}},
        {"GET /equal/b HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", "equal-second"},
        {"DELETE /other HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented", {}},
    };
    for (const auto& c : cases) {
        LoopbackClient client(port);
        client.send(c.request);
        const QByteArray answer = client.readUntilClosed();
        EXPECT_TRUE(answer.startsWith(c.answerStart)) << c.request.constData() << answer.constData();
        // An empty body marks the 501 rows, whose page contains the URL and is compared in full by
        // another test.
        if (!c.body.isEmpty()) {
            EXPECT_TRUE(answer.endsWith(QByteArray("\r\n\r\n" + c.body))) << answer.constData();
        }
    }
}

// The server closes every connection after one answer: an answer a handler writes
// itself must say so, or a client that keeps its connection loses its next request.
TEST_F(HTTPServerTest, AnAnswerWrittenDirectlyStillSaysTheConnectionCloses)
{
    HTTPResponseHandler::registerHandler<DirectWriter>();
    const std::uint16_t port = start();
    // The first answer has no Connection field and gets one; the second says keep-alive and has it
    // replaced. Both must end up as the same bytes, with the field directly after the status line.
    for (const char* path : {"/direct/plain", "/direct/keep"}) {
        LoopbackClient client(port);
        client.send("GET " + QByteArray(path) + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        EXPECT_EQ(client.readUntilClosed(), QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok")) << path;
    }
}

TEST_F(HTTPServerTest, FallsBackToAPortTheSystemChoosesWhenTheRequestedOneIsTaken)
{
    velmor::test::PortHolder taken;
    // Must exist before the start, as the messages checked below are written during it.
    velmor::test::CapturedStderr captured;
    const std::uint16_t port = start(taken.port());
    const QStringList lines = velmor::test::logMessages(captured.text());

    EXPECT_NE(port, taken.port());
    EXPECT_NE(port, 0);
    // The failed first attempt shows neither as an error state nor in lastError(): to observers,
    // the fallback looks like an ordinary start.
    EXPECT_THAT(states, ElementsAre(HTTPServerStateStarting, HTTPServerStateRunning));
    EXPECT_EQ(server->lastError(), nullptr);
    EXPECT_TRUE(lines.filter(u"Binding to port %1 failed - retrying with port 0"_s.arg(taken.port())).size() == 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(u"started HTTP server on port %1 for telephony connection PBX 1"_s.arg(port)).size(), 1);

    LoopbackClient client(port);
    client.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(client.readUntilClosed().startsWith("HTTP/1.1 501"));
}

TEST_F(HTTPServerTest, TakesAPortAbove65535Modulo65536)
{
    const std::uint16_t free = velmor::test::unusedPort();
    // Only the low 16 bits of the number count: for a free port 40000 the server is given 105536,
    // and 105536 - 65536 is 40000 again.
    EXPECT_EQ(start(std::uint64_t{free} + 65536), free);
}

TEST_F(HTTPServerTest, StopClosesPendingClientsAndAnsweringHandlersThatNothingElseKeeps)
{
    HTTPResponseHandler::registerHandler<HoldingHandler>();
    const std::uint16_t port = start();
    LoopbackClient pending(port);
    // The blank line is missing, so this request stays pending, while the next one is complete and
    // reaches HoldingHandler. Stopping has to deal with both kinds.
    pending.send("GET /hold/pending HTTP/1.1\r\nHost: x\r\n");
    LoopbackClient answering(port);
    answering.send("GET /hold/answering HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return server->pendingCount() == 1 && server->handlerCount() == 1; }));

    // Drops the two entries of the start, so that the comparison below covers the stop alone.
    states.clear();
    server->stopHTTPServer();

    EXPECT_THAT(states, ElementsAre(HTTPServerStateStopping, HTTPServerStateIdle));
    EXPECT_EQ(pending.readUntilClosed(), QByteArray());
    EXPECT_TRUE(pending.peerClosed());
    EXPECT_EQ(answering.readUntilClosed(), QByteArray());
    EXPECT_TRUE(answering.peerClosed());
    // The number of the last port stays readable after the stop, although nothing listens there
    // any more, as the refused connection shows.
    EXPECT_EQ(server->portnumber(), port);
    LoopbackClient refused(port);
    EXPECT_FALSE(refused.isConnected());
}

TEST_F(HTTPServerTest, ClosesWithoutAnswerWhatIsNoWellFormedRequest)
{
    const std::uint16_t port = start();
    // In the first row the field value alone is as long as the largest allowed header, so the
    // request line and the field name push the whole beyond the limit.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a header beyond 64 KiB", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(velmor::HTTPMessage::kMaximumHeaderSize, 'a') + "\r\n\r\n"},
        {"no request line", "GARBAGE\r\n\r\n"},
        {"another protocol version", "GET / HTTP/2.0\r\n\r\n"},
        {"a folded header line", "GET / HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n"},
    };
    for (const auto& c : cases) {
        LoopbackClient client(port);
        client.send(c.bytes);
        EXPECT_EQ(client.readUntilClosed(), QByteArray()) << c.what;
        // An empty answer would also fit a server that merely stays silent; this shows that it
        // ended the connection.
        EXPECT_TRUE(client.peerClosed()) << c.what;
    }
    EXPECT_TRUE(waitUntil([&] { return server->pendingCount() == 0; }));
    EXPECT_EQ(server->handlerCount(), 0u);
}

TEST_F(HTTPServerTest, GivesAClientLimitedTimeForItsHeaderAndLimitsIncompleteRequests)
{
    velmor::ManualScheduler scheduler;
    // Set before the start, so that the time limit of every client runs on the manual clock and
    // not in real time.
    server->setScheduler(&scheduler);
    const std::uint16_t port = start();

    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (std::size_t i = 0; i < HTTPServer::kMaximumPendingRequests; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>(port));
        clients.back()->send("GET /slow HTTP/1.1\r\n");
    }
    // All places must be taken before one more client connects, or that client could get one of
    // them.
    ASSERT_TRUE(waitUntil([&] { return server->pendingCount() == HTTPServer::kMaximumPendingRequests; }));
    LoopbackClient oneTooMany(port);
    EXPECT_EQ(oneTooMany.readUntilClosed(), QByteArray());
    EXPECT_TRUE(oneTooMany.peerClosed());

    // The manual clock stood still while the clients connected, so all their limits expire
    // together: one unit before the limit every request is still pending, and with the last unit
    // all are gone.
    scheduler.advance(HTTPServer::kRequestHeaderTimeLimit - 1);
    EXPECT_EQ(server->pendingCount(), HTTPServer::kMaximumPendingRequests);
    scheduler.advance(1);
    EXPECT_EQ(server->pendingCount(), 0u);
    for (const auto& client : clients) {
        client->readUntilClosed();
        EXPECT_TRUE(client->peerClosed());
    }
}

TEST_F(HTTPServerTest, AFailedStartShowsItsStatesRecordsTheErrorAndCanBeRetried)
{
    // What runs while no descriptor is left runs once before: the strings table is read
    // and the sanitizers' type checks are cached (they need descriptors of their own).
    const auto rehearsal = std::make_shared<HTTPServer>();
    rehearsal->initWithTraceKey(std::nullopt, std::nullopt);
    rehearsal->setErrorWithCode(-1, HTTPServer::localizedErrorText(-1));
    // No descriptor left for a socket: the soft limit lowered to the lowest free one.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest free descriptor. The soft limit is one above the highest number
    // that may be opened: if 9 is the lowest free one, a limit of 9 allows new descriptors only up
    // to 8, and all of those are in use. Descriptors already open keep working.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);

    velmor::test::CapturedStderr captured; // its file is open before the limit is lowered
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    server->startHTTPServerUsingPort(0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const QStringList lines = velmor::test::logMessages(captured.text());

    // A failed start cleans up after itself: it passes through the error state and the stop, and
    // ends idle, from where it can be started again.
    EXPECT_THAT(states, ElementsAre(HTTPServerStateStarting, HTTPServerStateError, HTTPServerStateStopping, HTTPServerStateIdle));
    ASSERT_NE(server->lastError(), nullptr);
    EXPECT_EQ(server->lastError()->domain(), u"HTTPServerError"_s);
    EXPECT_EQ(server->lastError()->code(), -1);
    EXPECT_EQ(server->lastError()->localizedDescription(), u"Unable to create web server listening port."_s);
    EXPECT_EQ(lines.filter(u"HTTPServer error: "_s + server->lastError()->description()).size(), 1) << lines.join(u'\n').toStdString();

    states.clear();
    start();
    // The new start has cleared the error of the failed one.
    EXPECT_EQ(server->lastError(), nullptr);
    EXPECT_THAT(states, ElementsAre(HTTPServerStateStarting, HTTPServerStateRunning));
}

TEST_F(HTTPServerTest, PostsOnlyRealStateChanges)
{
    auto fresh = std::make_shared<HTTPServer>();
    int posts = 0;
    // Registered before the initialisation, so the count of 0 below also proves that initialising
    // posts nothing.
    const auto token = velmor::NotificationCenter::defaultCenter().addObserver(QString(HTTPServerNotificationStateChanged), fresh.get(),
                                                                               [&](const velmor::Notification&) { ++posts; });
    fresh->initWithTraceKey(std::nullopt, std::nullopt);
    fresh->setState(HTTPServerStateIdle);
    EXPECT_EQ(posts, 0);
    fresh->setState(HTTPServerStateRunning);
    fresh->setState(HTTPServerStateRunning);
    EXPECT_EQ(posts, 1);
}

TEST_F(HTTPServerTest, RefusesARequestWhoseBodyLengthIsInDoubtWith400AndCloses)
{
    const std::uint16_t port = start();
    const struct {
        const char* what;
        QByteArray fields;
    } cases[] = {
        {"two different lengths", "Content-Length: 3\r\nContent-Length: 4\r\n"},
        {"a negative length", "Content-Length: -1\r\n"},
        {"a length beyond 2^63-1", "Content-Length: 9223372036854775808\r\n"},
        {"a length and a transfer coding", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n"},
    };
    for (const auto& c : cases) {
        // HEAD is refused just as POST is, but its answer must end with the header.
        for (const QByteArray method : {"POST", "HEAD"}) {
            LoopbackClient client(port);
            // Three body bytes follow, so they match one of the stated lengths in some rows. The
            // request is refused all the same, whichever length would fit.
            client.send(method + " /client/x HTTP/1.1\r\nHost: here\r\n" + c.fields + "\r\nabc");
            const QByteArray answer = client.readUntilClosed();
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 400 Bad Request\r\n")) << c.what << ": " << answer.constData();
            EXPECT_THAT(answer.toStdString(), HasSubstr("\r\nConnection: close\r\n")) << c.what;
            // Compares two truth values, so it checks both directions: the HEAD answer ends at the
            // blank line, and the POST answer has a body after it.
            EXPECT_EQ(answer.endsWith("\r\n\r\n"), method == "HEAD") << c.what << ": " << answer.constData();
            EXPECT_TRUE(client.peerClosed()) << c.what;
        }
    }
    EXPECT_TRUE(waitUntil([&] { return server->pendingCount() == 0; }));
    EXPECT_EQ(server->handlerCount(), 0u);
}

// Runs a client program to its end while the server answers on this thread's event loop.
QString runClient(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error output goes straight to that of the test, which keeps it out of the text that is
    // returned and compared.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Waiting with QProcess::waitForFinished() alone would block this thread, and with it the
    // server that the client is waiting for.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20.0)) {
        process.kill();
        // Lets the killed process end before the QProcess object is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Clients that keep connections open between requests: each answer tells them that the
// connection closes, and an answer to HEAD leaves nothing behind to be read as the next.
TEST_F(HTTPServerTest, KeepAliveClientsGetOneAnswerPerConnectionAndHeadOnlyTheHeader)
{
    HTTPResponseHandler::registerHandler<ForClients>();
    const QString base = u"http://127.0.0.1:%1"_s.arg(start());

    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh installs it)";
    // One connection object serves all four requests. It opens a new socket by itself when the
    // previous answer announced the close; without that announcement it would send the next
    // request on a connection the server has closed.
    const QString script = uR"(
import http.client, sys
connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
for method, path in [("HEAD", "/client/a"), ("GET", "/client/a"), ("HEAD", "/none"), ("GET", "/client/b")]:
    connection.request(method, path)
    response = connection.getresponse()
    body = response.read()
    print(method, path, response.status, response.getheader("Connection"), response.getheader("Content-Length"), body.decode())
)"_s;
    const QString port = QString::number(server->portnumber());
    // An answer to HEAD states the length its page would have with GET. The page contains the
    // port, whose number of digits varies, so the length is computed and not written as a
    // constant.
    const qsizetype notImplementedLength =
        u"<html><head><title>501 - Not Implemented</title></head><body><h1>501 - Not Implemented</h1><p>No handler "
        u"exists to handle http://127.0.0.1:%1/none.</p></body></html>"_s.arg(port)
            .size();
    // The body "for-clients" has 11 bytes. For HEAD the body is empty, and print still puts a
    // space before it, hence the trailing spaces; the last, empty element follows the final line
    // break.
    EXPECT_EQ(runClient(python, {u"-c"_s, script, port}).split(u'\n'),
              (QStringList{u"HEAD /client/a 200 close 11 "_s, u"GET /client/a 200 close 11 for-clients"_s,
                           u"HEAD /none 501 close %1 "_s.arg(notImplementedLength), u"GET /client/b 200 close 11 for-clients"_s, u""_s}));

    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed (scripts/install-deps.sh installs it)";
    // curl asks for both over one connection unless the first answer says it closes.
    const QString twice = runClient(
        curl, {u"-sS"_s, u"--max-time"_s, u"10"_s, u"-w"_s, u"|%{num_connects}\n"_s, base + u"/client/1"_s, base + u"/client/2"_s});
    // The number after the bar counts the new connections a transfer needed. A second transfer
    // over the first connection would show 0 there.
    EXPECT_EQ(twice, u"for-clients|1\nfor-clients|1\n"_s);
    // The -I option sends HEAD and prints the received header.
    const QString head = runClient(curl, {u"-sS"_s, u"--max-time"_s, u"10"_s, u"-I"_s, base + u"/client/head"_s});
    EXPECT_THAT(head.toStdString(), HasSubstr("Connection: close\r\nContent-Length: 11\r\n\r\n"));
}

} // namespace
