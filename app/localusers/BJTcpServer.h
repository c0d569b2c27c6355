#pragma once

// The listener of the picture service: an IPv4 TCP socket on a port the system chooses,
// published as a DNS-SD service when a type is set. It hands every accepted connection
// to its delegate; it serves nothing itself.
//
// Main thread only. The listener owns its socket and its publication; the delegate is
// not owned and must outlive it (or be cleared first).

#include "core/error.h"
#include "core/object.h"

#include "system/dns_sd.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class BJTcpServer;
class QTcpServer;

class BJTcpServerDelegate {
public:
    virtual ~BJTcpServerDelegate() = default;
    // An accepted connection: the peer's address (empty when unknown) and the socket,
    // which the delegate now owns.
    virtual void didReceiveConnection(BJTcpServer& server, const QByteArray& address, int descriptor) = 0;
};

class BJTcpServer : public velmor::Object {
public:
    static inline const QString kErrorDomain = QStringLiteral("TCPServerErrorDomain");
    enum ErrorCode { BindFailed = 1, SocketFailed = 3 };

    BJTcpServer();
    ~BJTcpServer() override; // stops

    void setDelegate(BJTcpServerDelegate* delegate) { m_delegate = delegate; }
    void setName(const QString& name) { m_name = name; }
    void setType(const QString& type) { m_type = type; }
    // The port the system chose at the first start; later starts keep it.
    quint16 port() const { return m_port; }
    // Where the service is published (no publication without one).
    void setDnsSd(velmor::DnsSd* dnsSd) { m_dnsSd = dnsSd; }

    // Listens on every IPv4 address; publishes when a type and a DNS-SD service are set.
    // False with the error (domain kErrorDomain) when the socket cannot be made or bound.
    bool start(std::optional<velmor::Error>* error = nullptr);
    // Withdraws the publication and closes the socket.
    bool stop();

    // The running publication, for its TXT record; none before start() or without one.
    velmor::DnsSdRegistration* netService() const { return m_netService.get(); }

private:
    void accept();

    BJTcpServerDelegate* m_delegate = nullptr;
    QString m_name;
    QString m_type;
    quint16 m_port = 0;
    int m_ipv4socket = -1;
    std::unique_ptr<class QSocketNotifier> m_notifier;
    velmor::DnsSd* m_dnsSd = nullptr;
    std::unique_ptr<velmor::DnsSdRegistration> m_netService;
};
