/*
 * Listens on a TCP port, collects each client's request header and passes the complete request to
 * a response handler. An accepted client is entered in both m_incomingRequests and
 * m_pendingClients, and stopReceivingForFileHandle() removes it from both, whether it is dropped
 * or handed over. Handlers in use sit in m_responseHandlers until closeHandler() or
 * stopHTTPServer() removes them. Start failures run through failStart() and setLastError(), which
 * stops the server again. The server must be held in a shared pointer before clients send data,
 * because the hand-over calls shared_from_this().
 */
#include "QKTelephony/HTTPServer.h"

#include "QKTelephony/HTTPResponseHandler.h"

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/exception.h"
#include "core/notification_center.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The English text doubles as the lookup key in localizedErrorText(), so a changed wording here
// also needs its string table entry changed.
QString errorTableText(std::int64_t code)
{
    switch (code) {
    case -1: return u"Unable to create web server listening port."_s;
    case -2: return u"Unable to configure web server listening port."_s;
    case -3: return u"Unable to bind web server listening port to IP address."_s;
    case -4: return u"Unable to retrieve address of web server listening port."_s;
    default: return QString();
    }
}

// Binds the socket to the wildcard address and `port` (host order) and listens.
bool bindAndListen(int fd, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    // Port 0 makes the system choose a free port, which the caller reads back with getsockname().
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, HTTPServer::kListenBacklog) == 0;
}

} // namespace

HTTPServer::HTTPServer() = default;

// The accept and data callbacks capture a plain this, so their observations must be gone before
// the members they use.
HTTPServer::~HTTPServer()
{
    // Stop watching everything before anything is closed.
    m_acceptObservation.reset();
    m_listeningHandle.reset();
    for (auto& [handle, client] : m_pendingClients) {
        client.observation.reset();
        client.deadline.cancel();
    }
    m_pendingClients.clear();
    m_incomingRequests.clear();
}

bool HTTPServer::initWithTraceKey(const std::optional<QString>& traceKey, const std::optional<velmor::Dictionary>& userData)
{
    // Assigned directly, not through setState(), so initialisation posts no notification.
    m_state = HTTPServerStateIdle;
    m_responseHandlers.clear();
    m_incomingRequests.clear();
    m_traceKey = traceKey;
    m_userData = userData;
    return true;
}

std::shared_ptr<const velmor::Error> HTTPServer::lastError() const
{
    return m_lastError;
}

void HTTPServer::setLastError(const std::shared_ptr<const velmor::Error>& error)
{
    // Stored before the stop below, so observers notified during it can already read the error. A
    // null error just clears the old one and leaves the state alone.
    m_lastError = error;
    if (!error)
        return;
    stopHTTPServer();
    // stopHTTPServer() normally ends in idle already, and setState() then posts nothing.
    setState(HTTPServerStateIdle);
    QKLog::logSelf(this, "setLastError").logAlways(true).logWithFormat(u"HTTPServer error: %@"_s, error);
}

std::uint64_t HTTPServer::portnumber() const
{
    return m_portnumber;
}

void HTTPServer::setPortnumber(std::uint64_t portnumber)
{
    // Only stores the number: a listening socket is not moved, and a successful start overwrites
    // it with the port really bound.
    m_portnumber = portnumber;
}

std::int32_t HTTPServer::state() const
{
    return m_state;
}

void HTTPServer::setState(std::int32_t state)
{
    if (state == m_state)
        return;
    // Stored before the post, so an observer that asks state() gets the new value.
    m_state = state;
    velmor::NotificationCenter::defaultCenter().post(QString(HTTPServerNotificationStateChanged), this);
}

std::optional<velmor::Dictionary> HTTPServer::userData() const
{
    return m_userData;
}

QString HTTPServer::localizedErrorText(std::int64_t code)
{
    // Used both as the key and as the fallback for a missing translation.
    const QString text = errorTableText(code);
    if (const auto bundle = velmor::Bundle::mainBundle())
        return bundle->localizedStringForKey(text, text, u"HTTPServerErrors"_s);
    return text;
}

void HTTPServer::setErrorWithCode(std::int64_t code, const QString& localizedName)
{
    setLastError(std::make_shared<const velmor::Error>(QString(HTTPServerErrorDomain), code,
                                                       velmor::Dictionary{{velmor::Error::LocalizedDescriptionKey, localizedName}}));
}

void HTTPServer::failStart(std::int64_t code)
{
    // A failed start takes the state through starting, error, stopping and idle. The start cleared
    // lastError(), so it is still null when the error state is posted and is set by the time of
    // the stopping one.
    setState(HTTPServerStateError);
    setErrorWithCode(code, localizedErrorText(code));
}

void HTTPServer::startHTTPServerUsingPort(std::uint64_t port)
{
    const auto self = weak_from_this().lock(); // observers of the state may let the server go
    setLastError(nullptr);
    setState(HTTPServerStateStarting);

    // Held in a local owner until the start has succeeded, so the early returns below close it.
    velmor::UniqueDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return failStart(-1);
    const int reuse = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT. It has to
    // be set before bind().
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0)
        return failStart(-2);

    // A value beyond the port range wraps around: 70000 becomes 4464, and 65536 becomes 0, which
    // asks for a system-chosen port.
    const auto requested = static_cast<std::uint16_t>(port % 65536);
    if (!bindAndListen(socket.get(), requested)) {
        if (m_traceKey)
            QKLog::traceSelf(this, "startHTTPServerUsingPort", *m_traceKey)
                .logUsingFormat(u"Binding to port %u failed - retrying with port 0"_s, static_cast<unsigned>(requested));
        if (!bindAndListen(socket.get(), 0))
            return failStart(-3);
    }

    // After the retry with port 0 only the socket knows its port, so the number is read back in
    // either case.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return failStart(-4);
    Q_ASSERT(length == sizeof(sockaddr_in));

    m_portnumber = ntohs(bound.sin_port);
    if (m_traceKey) {
        const velmor::Value connection = m_userData ? m_userData->value(QString(HTTPServerUserDataConnectionKey)) : velmor::Value();
        const velmor::Value shown = connection.isNull() ? velmor::Value(u"<unknown>"_s) : connection;
        QKLog::traceSelf(this, "startHTTPServerUsingPort", *m_traceKey)
            .logUsingFormat(u"started HTTP server on port %u for telephony connection %@"_s, static_cast<unsigned>(m_portnumber), shown);
    }

    m_listeningHandle = velmor::FileHandle::create(socket.get(), false);
    if (!m_listeningHandle)
        return failStart(-1);
    // From here m_socket owns the descriptor that m_listeningHandle works on; stopHTTPServer()
    // drops the handle before it closes the socket.
    m_socket = std::move(socket);
    m_acceptObservation = m_listeningHandle->addObserver(
        velmor::FileHandleEvent::ConnectionAccepted,
        [this](const velmor::FileHandleNotification& notification) { receiveIncomingConnectionNotification(notification); });
    m_listeningHandle->acceptConnectionInBackgroundAndNotify();
    // Comes last, since an observer of the running state may stop the server at once.
    setState(HTTPServerStateRunning);
}

void HTTPServer::stopReceivingForFileHandle(const std::shared_ptr<velmor::FileHandle>& fileHandle, bool close)
{
    if (!fileHandle)
        return;
    if (close)
        fileHandle->closeFile();
    // The raw pointer is just a lookup key. A handle that is not pending is simply not found, so a
    // repeated call is harmless.
    const auto pending = m_pendingClients.find(fileHandle.get());
    if (pending != m_pendingClients.end()) {
        pending->second.observation.reset();
        pending->second.deadline.cancel();
        m_pendingClients.erase(pending);
    }
    // May release the last reference to the handle. The argument must therefore be the caller's
    // own pointer, not the key stored in this map.
    m_incomingRequests.erase(fileHandle);
}

void HTTPServer::stopHTTPServer()
{
    const auto self = weak_from_this().lock(); // the handlers released below may hold the last reference
    // There is no check for a running server: stopping an idle one also posts stopping and then
    // idle.
    setState(HTTPServerStateStopping);
    m_acceptObservation.reset();

    // The set is moved out first, so a handler that calls closeHandler() while being released does
    // not alter the set being cleared.
    auto handlers = std::move(m_responseHandlers);
    m_responseHandlers.clear();
    handlers.clear(); // a handler that nothing else keeps ends its response as it goes

    m_listeningHandle.reset();
    // A copy, because stopReceivingForFileHandle() erases from the map that would otherwise be
    // iterated.
    const auto incoming = m_incomingRequests;
    for (const auto& [handle, request] : incoming)
        stopReceivingForFileHandle(handle, true);
    m_socket.reset();
    setState(HTTPServerStateIdle);
}

void HTTPServer::closeHandler(const std::shared_ptr<HTTPResponseHandler>& handler)
{
    if (!handler)
        return;
    const auto self = weak_from_this().lock(); // the handler lets its server go
    // Ended before it is erased: the caller's pointer keeps the handler alive, and a handler
    // absent from the set is still ended.
    handler->endResponse();
    m_responseHandlers.erase(handler);
}

// Smuggled or garbled framing: no handler may read a body that another reader of the
// same bytes would cut differently.
void HTTPServer::refuseRequest(const std::shared_ptr<velmor::FileHandle>& client, const velmor::HTTPMessage& request)
{
    velmor::HTTPMessage response = velmor::HTTPMessage::createResponse(400);
    response.setHeaderField(u"Content-Type"_s, u"text/plain"_s);
    response.setBody("400 - Bad Request\n");
    try {
        client->writeData(response.serializeAsAnswerTo(request));
    } catch (const velmor::Exception&) {
        // The client has gone: it is closed below all the same.
    }
    // This erases the request's map entry; the reference stays valid because
    // receiveIncomingDataNotification() holds its own pointer to the request.
    stopReceivingForFileHandle(client, true);
}

velmor::Scheduler& HTTPServer::scheduler() const
{
    return m_scheduler ? *m_scheduler : velmor::Scheduler::main();
}

void HTTPServer::receiveIncomingConnectionNotification(const velmor::FileHandleNotification& notification)
{
    if (const std::shared_ptr<velmor::FileHandle> client = notification.acceptedConnection) {
        // Clients already handed to a handler no longer count. With 63 pending the next client is
        // admitted as the 64th; the one after it is closed.
        if (m_incomingRequests.size() >= kMaximumPendingRequests) {
            if (m_traceKey)
                QKLog::traceSelf(this, "receiveIncomingConnectionNotification", *m_traceKey)
                    .logUsingFormat(u"%lu requests are incomplete - closing a new connection"_s,
                                    static_cast<unsigned long>(m_incomingRequests.size()));
            client->closeFile();
        } else {
            m_incomingRequests.emplace(client, std::make_shared<velmor::HTTPMessage>(velmor::HTTPMessage::createEmptyRequest()));
            PendingClient& pending = m_pendingClients[client.get()];
            // Registered before the wait is started below, so the first data finds its observer.
            pending.observation =
                client->addObserver(velmor::FileHandleEvent::DataAvailable,
                                    [this](const velmor::FileHandleNotification& data) { receiveIncomingDataNotification(data); });
            // The limit runs from acceptance and is not extended by arriving data, so a client
            // that sends its header a few bytes at a time is still cut off. Weak references keep
            // the timer from prolonging the life of server or client.
            pending.deadline =
                scheduler().schedule(kRequestHeaderTimeLimit, [weakServer = weak_from_this(), weakClient = std::weak_ptr(client)] {
                    const auto server = weakServer.lock();
                    const auto handle = weakClient.lock();
                    // A client that was handed over has left the map, so a late timer does not
                    // close a connection its handler is using.
                    if (server && handle && server->m_incomingRequests.contains(handle))
                        server->stopReceivingForFileHandle(handle, true);
                });
            client->waitForDataInBackgroundAndNotify();
        }
    }
    // The server may have been stopped in the meantime, and then no further connection is asked
    // for.
    if (!m_listeningHandle)
        return;
    if (notification.error == 0) {
        m_listeningHandle->acceptConnectionInBackgroundAndNotify();
        return;
    }
    // The connection that could not be accepted (no descriptor left, ...) is still queued:
    // asking again at once would spin. Ask again a little later.
    scheduler()
        .schedule(kAcceptRetryDelay,
                  [weakServer = weak_from_this()] {
                      // Checked again because the server can be stopped or destroyed during the
                      // delay.
                      const auto server = weakServer.lock();
                      if (server && server->m_listeningHandle)
                          server->m_listeningHandle->acceptConnectionInBackgroundAndNotify();
                  })
        .detach(); // holds the server weakly
}

void HTTPServer::receiveIncomingDataNotification(const velmor::FileHandleNotification& notification)
{
    if (!notification.handle)
        return;
    // Keeps the handle alive after the maps have let it go.
    const std::shared_ptr<velmor::FileHandle> client = notification.handle->shared_from_this();
    const QByteArray data = client->availableData();
    // Empty data means that the client has closed, so its entry is dropped and nothing is
    // answered.
    if (data.isEmpty()) {
        stopReceivingForFileHandle(client, false);
        return;
    }
    const auto entry = m_incomingRequests.find(client);
    // appendBytes() refusing the data ends the connection without an answer, as does a client that
    // is no longer pending.
    if (entry == m_incomingRequests.end() || !entry->second->appendBytes(data)) {
        stopReceivingForFileHandle(client, true);
        return;
    }
    const std::shared_ptr<velmor::HTTPMessage> request = entry->second;
    if (!request->isHeaderComplete()) {
        client->waitForDataInBackgroundAndNotify();
        return;
    }
    // Tested before a handler class is asked, so a request with doubtful framing reaches no
    // handler.
    if (!request->hasUnambiguousBodyLength()) {
        refuseRequest(client, *request);
        return;
    }
    const std::shared_ptr<HTTPServer> self = shared_from_this();
    // Runs when the header is complete; body data may still be on its way. initWithRequest() adds
    // the handler's own observer while the server's is still in place.
    const std::shared_ptr<HTTPResponseHandler> handler = HTTPResponseHandler::handlerForRequest(request, client, self);
    // The base class accepts every request, so null means that the chosen class created no handler
    // or its initialisation failed.
    if (!handler) {
        stopReceivingForFileHandle(client, true);
        return;
    }
    // Inserted before the start, because startResponse() may finish at once and remove the handler
    // through closeHandler().
    m_responseHandlers.insert(handler);
    // Ends the server's observation and the header deadline but leaves the connection open: later
    // data goes to the handler alone.
    stopReceivingForFileHandle(client, false);
    handler->startResponse();
}
