#pragma once

// Helpers for tests that talk to the code under test over real sockets on 127.0.0.1,
// with the code under test and the helper on the same thread and event loop.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace velmor::test {

// Runs the event loop until `done` answers true or `seconds` have passed; true when done.
// Waits for real input and output only: timers that a test could advance are injected.
bool waitUntil(const std::function<bool()>& done, double seconds = 5.0);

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
std::uint16_t unusedPort();

} // namespace velmor::test
