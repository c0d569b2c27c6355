// The connect attempt of an IP connection: checks, the server's IPv4 address, the TCP
// handshake with its time limit, and the file handle that reads the link from then on.

#include "QKTelephony/QKTelephonyIPConnection.h"

#include "QKTelephony/QKTelephonyAscii_p.h"
#include "QKTelephony/QKTelephonyConnectionManager.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "core/format.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

using qktelephony_detail::isAscii;

namespace {

const QString kConnecting = QKTelephonyConnectionStateConnectingName;

// Has the same shape as m_connectWait, so either can serve as the wait: 0 means the time ran out,
// a positive result that poll() has something to report, and a negative one that it failed with
// errno set. poll() reports errors and hang-ups too, though only POLLOUT is asked for, so a
// positive result does not prove that the link stands.
int pollForWritable(int fd, long timeoutSeconds)
{
    pollfd watched{fd, POLLOUT, 0};
    return ::poll(&watched, 1, static_cast<int>(timeoutSeconds * 1000));
}

// strerror() answers in the encoding of the current locale, so the text is decoded as such and not
// as UTF-8.
QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The lines of one connect attempt, under the name of the operation that makes it.
QKLog::Traced connectTrace(const QKTelephonyIPConnection* connection)
{
    return QKLog::traceSelf(connection, "connectTelephonyConnection", TraceTelephonyConnections);
}

QKLog::Gated connectLog(const QKTelephonyIPConnection* connection)
{
    return QKLog::logSelf(connection, "connectTelephonyConnection").logAlways(true);
}

} // namespace

// Runs the steps in a fixed order: a refusal by mayConnectNow() leaves the state as it was, but
// once beginConnectAttempt() has run, each way out goes through connectionFailed() or
// connectionSucceeded(), so the connection does not stay in the connecting state. The steps log
// their own failures with the details; this method only turns them into the outcome.
void QKTelephonyIPConnection::connectTelephonyConnection()
{
    // The steps below report failures, and observers of those reports may drop the last
    // owner of this connection.
    const auto keepAlive = weak_from_this().lock();
    connectTrace(this).logUsingFormat(u"(%@)"_s, name());
    if (!mayConnectNow())
        return;

    beginConnectAttempt();
    const std::optional<sockaddr_in> address = serverAddress();
    if (!address) {
        connectionFailed();
        return;
    }
    // An empty descriptor stands for a failed handshake. The test before adoptLink() keeps an
    // empty one from being wrapped in a file handle.
    velmor::UniqueDescriptor socket = openLinkTo(*address);
    if (!socket || !adoptLink(std::move(socket), *address)) {
        connectionFailed();
        return;
    }
    // Set only once the link is adopted, and before the success is reported, so that whatever
    // reacts to the report finds the time of this link and not of the previous one.
    m_linkBuiltAt = now();
    connectionSucceeded();
}

// The tests run from the system to the connection itself, and the first that fails is the one
// logged. Without a connection manager the sleep test is skipped, and the attempt is judged by the
// connection's own state alone.
bool QKTelephonyIPConnection::mayConnectNow()
{
    const std::optional<QString> connectionName = name();
    if (const auto connectionManager = manager(); connectionManager && !connectionManager->systemIsAwake()) {
        connectTrace(this).logUsingFormat(u"(%@) - system is not awake, will not connect"_s, connectionName);
        return false;
    }
    if (!isActive()) {
        connectTrace(this).logUsingFormat(u"(%@) - connection is not active, will not connect"_s, connectionName);
        return false;
    }
    if (isConnected()) {
        connectTrace(this).logUsingFormat(u"(%@) - connection is already connected, will not reconnect"_s, connectionName);
        return false;
    }
    if (isConnecting()) {
        connectTrace(this).logUsingFormat(u"(%@) - connection is already connecting, will not connect a second time"_s, connectionName);
        return false;
    }
    return true;
}

// Moves to the connecting state, then clears what an earlier link left behind: login, last sent
// text and service ID belong to one link and must not be taken for those of the new one.
void QKTelephonyIPConnection::beginConnectAttempt()
{
    setConnectionStateToStateWithName(kConnecting);
    setCallState(0);
    // Recorded before the outcome is known, so a failed attempt counts as well: from then on
    // ReachabilityCallback() may connect again when the network returns.
    recordConnectionAttemptForNetworkReachability();

    dropLink();
    // -1 marks that there is no descriptor until adoptLink() stores the new one.
    m_fileDescriptor = -1;
    setLoggedIn(false);
    m_lastSentString.reset();
    m_serviceID.reset();
}

// Gives the address ready for connect(), or nothing after logging why. The two failures differ in
// m_requiresConfigurationChange: a name that is no ASCII text sets it, a failed look-up clears it.
std::optional<sockaddr_in> QKTelephonyIPConnection::serverAddress()
{
    const velmor::Value serverValue = server();
    const std::optional<QString> serverName = serverValue.stringValue();
    if (!serverName || !isAscii(*serverName)) {
        connectLog(this).logWithFormat(u"(%@) the server name %@ contains non-valid (=non-ASCII) characters - will not attempt to "
                                       u"connect. Please review the configuration."_s,
                                       name(), serverValue);
        m_requiresConfigurationChange = true;
        return std::nullopt;
    }

    // The IPv4 look-up; a dotted address is taken as it stands.
    const QByteArray host = serverName->toLatin1();
    addrinfo hints{};
    // Must stay AF_INET: the result is copied below into a sockaddr_in, which has no room for an
    // IPv6 address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found) {
        connectLog(this).logWithFormat(u"(%@) gethostbyname(%s) failed - will not attempt to connect. Please review the configuration."_s,
                                       name(), host.constData());
        // The same name may resolve at a later attempt, so this failure does not call for a
        // changed configuration.
        m_requiresConfigurationChange = false;
        return std::nullopt;
    }
    sockaddr_in address{};
    // Takes the first address found and copies it, because freeaddrinfo() releases the list it
    // lies in.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    // The look-up was made without a service, so the port is filled in here, in network byte
    // order.
    address.sin_port = htons(static_cast<std::uint16_t>(port().integerValue()));
    return address;
}

// Makes the socket non-blocking for the handshake, since a blocking connect() would wait as long
// as the system likes and not kConnectTimeoutSeconds. On success the socket goes back to its
// former flags; on failure the result is empty.
velmor::UniqueDescriptor QKTelephonyIPConnection::openLinkTo(const sockaddr_in& address)
{
    const std::optional<QString> connectionName = name();
    const velmor::Value serverValue = server();
    const velmor::Value portValue = port();

    // Close-on-exec keeps the link from leaking into programs this process starts.
    velmor::UniqueDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        connectLog(this).logWithFormat(u"(%@) socket() to %@:%@ failed. Will reset connection."_s, connectionName, serverValue, portValue);
        return {};
    }
    const int flags = ::fcntl(socket.get(), F_GETFL);
    ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK);
    // A result of 0 means the link stood at once, and the wait is skipped. EINPROGRESS is the
    // normal answer of a non-blocking connect() and no failure.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            // Saved first, since the calls that build and write the log line may change errno.
            const int error = errno;
            connectLog(this).logWithFormat(u"(%@) connection setup to %@:%@ failed: %d - %s. Will reset connection."_s, connectionName,
                                           serverValue, portValue, error, errorText(error));
            return {};
        }
        // Waits once; poll(2), as a descriptor may lie beyond what select(2) can watch.
        const int ready =
            m_connectWait ? m_connectWait(socket.get(), kConnectTimeoutSeconds) : pollForWritable(socket.get(), kConnectTimeoutSeconds);
        // Counts only when the wait itself failed (a negative result); for a positive one it is
        // overwritten below.
        int error = errno;
        if (ready == 0) {
            connectLog(this).logWithFormat(u"(%@) connection to %@:%@: timeout after %ld seconds. Will reset connection."_s, connectionName,
                                           serverValue, portValue, kConnectTimeoutSeconds);
            return {};
        }
        // A socket also becomes writable when the handshake fails. SO_ERROR holds the real
        // outcome: 0 for a standing link, otherwise the error, such as ECONNREFUSED.
        if (ready > 0) {
            socklen_t length = sizeof error;
            if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        if (error != 0) {
            connectLog(this).logWithFormat(u"(%@) connection to %@:%@ failed: %d - %s. Will reset connection."_s, connectionName,
                                           serverValue, portValue, error, errorText(error));
            return {};
        }
    }
    ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK);
    return socket;
}

// Hands the socket to a file handle, resets the reading state and starts the first background
// read. If no handle can be made, the socket is not released and stays with the parameter, and no
// member has been changed.
bool QKTelephonyIPConnection::adoptLink(velmor::UniqueDescriptor socket, const sockaddr_in& address)
{
    std::shared_ptr<velmor::FileHandle> handle = velmor::FileHandle::create(socket.get(), true);
    if (!handle) {
        connectLog(this).logWithFormat(u"Could not init NSFileHandle with fileDescriptor: %d. Will reset connection."_s, socket.get());
        return false;
    }
    m_fileDescriptor = socket.release(); // the handle owns it now
    m_fileHandle = handle;
    // An unfinished line from the earlier link must not be joined to the first bytes of the new
    // one, so the buffer, the scan position and the overlong-line mark are reset together.
    m_readBuffer = QByteArray();
    forgetLineScan();
    m_discardingOverlongLine = false;
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
    m_serviceID = velmor::format(u"%s:%d"_s, dotted, static_cast<int>(port().integerValue()));

    // The connection owns the handle and the handle keeps these callbacks; a strong reference in
    // them would close a circle and keep the connection alive. A notification that comes after the
    // connection has gone finds nothing to lock and is dropped.
    const std::weak_ptr<QKTelephonyConnection> weakSelf = weak_from_this();
    m_readObservation = handle->addObserver(velmor::FileHandleEvent::ReadCompletion, [weakSelf](const velmor::FileHandleNotification& n) {
        if (const auto self = std::static_pointer_cast<QKTelephonyIPConnection>(weakSelf.lock()))
            self->dataReceived(n);
    });
    m_readToEndObservation =
        handle->addObserver(velmor::FileHandleEvent::ReadToEndOfFileCompletion, [weakSelf](const velmor::FileHandleNotification& n) {
            if (const auto self = std::static_pointer_cast<QKTelephonyIPConnection>(weakSelf.lock()))
                self->connectionClosed(n);
        });
    // Comes last, so that both observers are in place before a read can complete.
    handle->readInBackgroundAndNotify();
    return true;
}
