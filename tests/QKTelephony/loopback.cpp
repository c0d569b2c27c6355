/*
 * Gives tests the raw POSIX side of a TCP conversation while the Qt code under test runs on the
 * same thread. Reads take only what has arrived, and waiting means running the event loop between
 * looks at a condition, since a blocking read would keep the peer from ever answering. Each object
 * owns one descriptor, with -1 for none, and closes it in its destructor.
 */
#include "loopback.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor::test {

bool waitUntil(const std::function<bool()>& done, double seconds)
{
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    QTimer wake; // the loop looks at `done` at least this often
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // WaitForMoreEvents can block without limit, so the running 5 ms timer is what brings
        // control back to test the condition and the deadline.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

LoopbackClient::LoopbackClient(std::uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        close();
}

LoopbackClient::~LoopbackClient()
{
    close();
}

void LoopbackClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void LoopbackClient::send(const QByteArray& bytes)
{
    if (m_fd >= 0)
        (void)::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

QByteArray LoopbackClient::takeAvailable()
{
    char buffer[4096];
    while (m_fd >= 0 && !m_closed) {
        // MSG_DONTWAIT turns an empty queue into EAGAIN, which ends the loop with the stream still
        // open; 0 or another error marks it closed.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            m_received.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            m_closed = true;
        else
            break;
    }
    return std::exchange(m_received, QByteArray());
}

QByteArray LoopbackClient::readUntilClosed(double seconds)
{
    QByteArray all;
    waitUntil([&] {
        all += takeAvailable();
        return m_closed;
    }, seconds);
    return all;
}

PortHolder::PortHolder(int backlog, bool loopbackOnly)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    socklen_t length = sizeof address;
    // Binding with port 0 lets the system choose; getsockname then reads the choice back, and a
    // failure in this chain leaves port() at 0.
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, backlog) == 0
        && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

PortHolder::~PortHolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint16_t unusedPort()
{
    PortHolder holder;
    return holder.port();
}

} // namespace velmor::test
