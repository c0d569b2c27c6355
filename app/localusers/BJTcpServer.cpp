/*
 * Accepts IPv4 TCP connections from the event loop and passes them on. start() binds the socket,
 * watches it through m_notifier and then publishes the port; each activation runs accept(), which
 * gives the new descriptors to the delegate. m_ipv4socket doubles as the running flag: -1 means
 * stopped, and stop() returns to that state so that start() can be called again.
 */
#include "localusers/BJTcpServer.h"
#include "localusers/trace_keys.h"

#include "foundation/QKLog.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {}

BJTcpServer::BJTcpServer() = default;

BJTcpServer::~BJTcpServer()
{
    stop();
}

bool BJTcpServer::start(std::optional<velmor::Error>* error)
{
    const auto fail = [&](ErrorCode code) {
        if (error)
            *error = velmor::Error(kErrorDomain, code);
        return false;
    };
    if (m_ipv4socket >= 0)
        return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return fail(SocketFailed);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // listen() runs only when bind() succeeded; a failure of either is reported as BindFailed.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return fail(BindFailed);
    }
    // Port 0 let the system choose, so the real number is read back. The publication below needs
    // it, and a start after stop() binds the same port again.
    if (m_port == 0) {
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    m_ipv4socket = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { accept(); });

    // Published after listen(), so a peer that finds the service can already connect. A failed
    // publication is only logged; start() still returns true.
    if (!m_type.isEmpty() && m_dnsSd) {
        velmor::DnsSd::PublishCallbacks callbacks;
        callbacks.published = [this](const QString& name) {
            QKLog::traceSelf(this, "netServiceDidPublish", TraceBonjour).logUsingFormat(u"%@"_s, name);
        };
        callbacks.failed = [this](const QString& why) {
            QKLog::traceSelf(this, "netService:didNotPublish", TraceBonjour).logUsingFormat(u"%@: %@"_s, m_name, why);
        };
        m_netService = m_dnsSd->publish(m_name, m_type, {}, m_port, {}, std::move(callbacks));
    }
    return true;
}

bool BJTcpServer::stop()
{
    m_netService.reset();
    // The notifier goes before the descriptor is closed, so it does not watch a closed or reused
    // number.
    m_notifier.reset();
    if (m_ipv4socket >= 0) {
        ::close(m_ipv4socket);
        m_ipv4socket = -1;
    }
    return true;
}

void BJTcpServer::accept()
{
    // One activation may stand for several waiting connections, so the loop goes on until
    // accept4() fails, normally because the non-blocking socket has none left.
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // On Linux an accepted socket does not inherit these flags from the listener, so they are
        // asked for here.
        const int fd = ::accept4(m_ipv4socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const QByteArray address(reinterpret_cast<const char*>(&peer), static_cast<qsizetype>(length));
        if (m_delegate)
            m_delegate->didReceiveConnection(*this, address, fd);
        else
            ::close(fd);
        if (m_ipv4socket < 0) // the delegate stopped the listener
            return;
    }
}
