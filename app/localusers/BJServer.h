#pragma once

// The publisher of Local Users: the picture listener published as the DNS-SD service
// named by the instance's identity, with the TXT record set on it. Every accepted
// connection becomes a BJConnection whose request the publisher answers through its
// delegate; at most kMaxConnections are served at once, at most kMaxConnectionsPerPeer
// of them for one peer address; further ones are closed at once.
//
// Main thread only. The delegate is not owned; the DnsSd object must outlive the
// publisher.

#include "localusers/BJConnection.h"
#include "localusers/BJRecorder.h"
#include "localusers/BJTcpServer.h"

#include "core/object.h"
#include "core/scheduler.h"
#include "core/value.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BJServer;

class BJServerDelegate {
public:
    virtual ~BJServerDelegate() = default;
    virtual std::optional<QByteArray> needDataForHash(BJServer& server, const QString& fullHash) = 0;
};

class BJServer : public velmor::Object, private BJTcpServerDelegate, private BJConnectionDelegate {
public:
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxConnectionsPerPeer = 4;

    BJServer();
    ~BJServer() override; // stops

    // A started publisher; none for an empty identity or when the listener cannot start
    // (logged "Could not start BJTcpServer: %@"). Without `dnsSd` nothing is published.
    static std::unique_ptr<BJServer> serviceWithID(const QString& identity, const QString& serviceType, velmor::DnsSd* dnsSd,
                                                   velmor::Scheduler& scheduler = velmor::Scheduler::main());

    void stop();
    void setDelegate(BJServerDelegate* delegate) { m_delegate = delegate; }
    velmor::DnsSdRegistration* service() const { return m_server ? m_server->netService() : nullptr; }
    quint16 port() const { return m_server ? m_server->port() : 0; }

    // Publishes the information (text values) with "id" as the TXT record; information
    // without "name" is not published.
    void setTxtInfo(const velmor::Dictionary& info);
    // The information last published, with "id"; empty before.
    const velmor::Dictionary& txtInfo() const { return m_txtInfo; }

    // For tests of the writer's patience.
    void setPacing(BJStreamFeeder::Pacing pacing) { m_pacing = pacing; }
    int liveConnectionCount();

private:
    bool initWithID(const QString& identity, const QString& serviceType, velmor::DnsSd* dnsSd, velmor::Scheduler& scheduler);
    void didReceiveConnection(BJTcpServer& server, const QByteArray& address, int descriptor) override;
    std::optional<QByteArray> needDataForHash(BJConnection& connection, const QString& fullHash) override;

    QString m_id;
    velmor::Dictionary m_txtInfo;
    BJServerDelegate* m_delegate = nullptr;
    std::unique_ptr<BJTcpServer> m_server;
    std::vector<std::shared_ptr<BJConnection>> m_connectionList;
    std::unique_ptr<BJRecorder> m_recorder;
    velmor::Scheduler* m_scheduler = nullptr;
    BJStreamFeeder::Pacing m_pacing;
};
