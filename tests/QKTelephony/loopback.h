#pragma once

// Helpers for tests that talk to the code under test over real sockets on 127.0.0.1,
// with the code under test and the helper on the same thread and event loop.

#include "wait_until.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace velmor::test {

// A plain blocking TCP client on 127.0.0.1 whose reads never block the event loop.
class LoopbackClient {
public:
    explicit LoopbackClient(std::uint16_t port);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool isConnected() const { return m_fd >= 0; }
    void send(const QByteArray& bytes);
    // Takes what has arrived so far without waiting; notes the end of the stream.
    QByteArray takeAvailable();
    // Runs the event loop until the peer closed; everything received.
    QByteArray readUntilClosed(double seconds = 5.0);
    bool peerClosed() const { return m_closed; }
    void close();

private:
    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_received;
};

// A listening socket on the wildcard address and a port the system chooses, for tests
// that need a port in use.
class PortHolder {
public:
    explicit PortHolder(int backlog = 16, bool loopbackOnly = false);
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    std::uint16_t port() const { return m_port; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A port on which nothing listens right now.
inline std::uint16_t unusedPort();

// ---- Definitions.

inline LoopbackClient::LoopbackClient(std::uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        close();
}

inline LoopbackClient::~LoopbackClient()
{
    close();
}

inline void LoopbackClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

inline void LoopbackClient::send(const QByteArray& bytes)
{
    if (m_fd >= 0)
        (void)::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

inline QByteArray LoopbackClient::takeAvailable()
{
    char buffer[4096];
    while (m_fd >= 0 && !m_closed) {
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

inline QByteArray LoopbackClient::readUntilClosed(double seconds)
{
    QByteArray all;
    waitUntil(
        [&] {
            all += takeAvailable();
            return m_closed;
        },
        seconds);
    return all;
}

inline PortHolder::PortHolder(int backlog, bool loopbackOnly)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, backlog) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

inline PortHolder::~PortHolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

inline std::uint16_t unusedPort()
{
    PortHolder holder;
    return holder.port();
}

} // namespace velmor::test
