#pragma once

// A telephone system for the tests: a line server on 127.0.0.1 that speaks the protocol of
// the TestTCPLine fixture plug-in. It greets every client with "HELLO", answers its
// log-in, and lets the test ring, answer and clear calls, and close the link. It runs on
// the test's thread and event loop, beside the connection under test.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <memory>

#include <sys/socket.h>

namespace velmor::test {

class LinePBX {
public:
    explicit LinePBX(std::uint16_t port = 0)
        : m_server(std::make_unique<QTcpServer>())
    {
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { acceptClients(); });
        m_server->listen(QHostAddress::LocalHost, port);
    }

    bool isListening() const { return m_server->isListening(); }
    std::uint16_t port() const { return m_server->serverPort(); }

    // The password that the log-in must carry.
    void setPassword(const QString& password) { m_password = password; }
    // Accept each client and close it at once, without a word.
    void setCloseRightAway(bool close) { m_closeRightAway = close; }
    // Send no greeting: the client waits for the server.
    void setGreeting(bool greet) { m_greet = greet; }

    int accepted() const { return m_accepted; }
    // The lines the clients sent, without their CR LF.
    QList<QByteArray> lines() const
    {
        QList<QByteArray> complete;
        qsizetype start = 0;
        for (qsizetype end; (end = m_received.indexOf("\r\n", start)) >= 0; start = end + 2)
            complete.append(m_received.mid(start, end - start));
        return complete;
    }
    // Every byte the clients sent.
    QByteArray received() const { return m_received; }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    std::uint16_t clientPort() const { return m_client ? m_client->peerPort() : 0; }

    void send(const QByteArray& line) { sendRaw(line + "\r\n"); }
    void sendRaw(const QByteArray& bytes)
    {
        if (m_client) {
            m_client->write(bytes);
            m_client->flush();
        }
    }
    void closeClient()
    {
        if (m_client) {
            m_client->flush();
            m_client->close();
        }
    }
    // Drops the client as a crashed server would: a reset, so that its next write fails.
    void resetClient()
    {
        if (!m_client)
            return;
        const linger abortive{1, 0};
        ::setsockopt(static_cast<int>(m_client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        m_client->abort();
    }

private:
    void acceptClients()
    {
        while (QTcpSocket* client = m_server->nextPendingConnection()) {
            ++m_accepted;
            if (m_closeRightAway) {
                client->close();
                client->deleteLater();
                continue;
            }
            m_client = client;
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { read(client); });
            if (m_greet)
                send("HELLO Velmor test PBX");
        }
    }

    void read(QTcpSocket* client)
    {
        const QByteArray bytes = client->readAll();
        m_received += bytes;
        m_pending += bytes;
        qsizetype end;
        while ((end = m_pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 2);
            if (line.startsWith("LOGIN ")) {
                const bool good = m_password.isEmpty() || line.endsWith(QByteArray(" " + m_password.toUtf8()));
                if (client == m_client)
                    send(good ? "LOGIN OK" : "LOGIN FAILED");
            }
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QPointer<QTcpSocket> m_client;
    QString m_password;
    bool m_closeRightAway = false;
    bool m_greet = true;
    int m_accepted = 0;
    QByteArray m_received;
    QByteArray m_pending;
};

} // namespace velmor::test
