/*
 * Ties the listener, the open connections and the TXT record together for one identity.
 * serviceWithID() starts the listener, which reports each accepted socket to
 * didReceiveConnection(); that either refuses it or wraps it in a BJConnection, whose request
 * comes back through needDataForHash() and is passed to the publisher's delegate. Finished
 * connections stay in m_connectionList until liveConnectionCount() next sweeps them out. stop()
 * takes everything down and can be repeated.
 */
#include "localusers/BJServer.h"
#include "localusers/trace_keys.h"

#include "localusers/txt_record.h"

#include "foundation/QKLog.h"

#include <algorithm>
#include <cstring>

#include <netinet/in.h>
#include <unistd.h>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {}

BJServer::BJServer() = default;

BJServer::~BJServer()
{
    stop();
}

std::unique_ptr<BJServer> BJServer::serviceWithID(const QString& identity, const QString& serviceType, velmor::DnsSd* dnsSd,
                                                  velmor::Scheduler& scheduler)
{
    auto server = std::make_unique<BJServer>();
    if (!server->initWithID(identity, serviceType, dnsSd, scheduler))
        return nullptr;
    return server;
}

bool BJServer::initWithID(const QString& identity, const QString& serviceType, velmor::DnsSd* dnsSd, velmor::Scheduler& scheduler)
{
    if (identity.isEmpty())
        return false;
    m_id = identity;
    m_scheduler = &scheduler;
    m_server = std::make_unique<BJTcpServer>();
    m_server->setName(identity);
    m_server->setType(serviceType);
    // The scheduler, delegate and DnsSd object are in place before start(), because an accepted
    // connection needs the first two and publishing the third.
    m_server->setDelegate(this);
    m_server->setDnsSd(dnsSd);
    m_recorder = std::make_unique<BJRecorder>();
    m_recorder->initWithBonjourLogFolder(BJRecorder::bonjourLogFolder(), u"own state"_s);
    std::optional<velmor::Error> error;
    if (!m_server->start(&error)) {
        QKLog::logSelf(this, "initWithID")
            .logAlways(true)
            .logWithFormat(u"Could not start BJTcpServer: %@"_s, error ? error->description() : QString());
        m_server.reset();
        return false;
    }
    return true;
}

void BJServer::stop()
{
    if (m_server) {
        // The listener stops first, so no connection joins the list while it is being emptied.
        // Clearing the delegates matters because a connection is shared and may outlive its place
        // in the list.
        m_server->stop();
        m_server->setDelegate(nullptr);
        m_server.reset();
    }
    for (const auto& connection : m_connectionList)
        connection->setDelegate(nullptr);
    m_connectionList.clear();
    m_recorder.reset();
}

int BJServer::liveConnectionCount()
{
    std::erase_if(m_connectionList, [](const std::shared_ptr<BJConnection>& c) { return c->isFinished(); });
    return static_cast<int>(m_connectionList.size());
}

void BJServer::setTxtInfo(const velmor::Dictionary& info)
{
    // Information without a name leaves the previous record and m_txtInfo as they were.
    if (!info.contains(u"name"_s))
        return;
    velmor::Dictionary txt = info;
    txt.insert(u"id"_s, m_id);
    m_txtInfo = txt;
    if (QKLog::traceKeyIsEnabled(TraceBonjour)) {
        QKLog::logSelf(this, "setTxtInfo").logAlways(true).logWithFormat(u"setting new TXT record: %@"_s, velmor::Value(txt));
        // States reach the recorder only while the trace key is enabled.
        if (m_recorder)
            m_recorder->addUserInfo(txt);
    }
    QStringList skipped;
    // A TXT entry has a one-byte length, hence the limit of 255. An entry that cannot be encoded
    // is left out and logged, and the others are still published.
    const QList<QByteArray> entries = localusers::txtEntriesFromInfo(txt, &skipped);
    for (const QString& key : skipped)
        QKLog::logSelf(this, "setTxtInfo").logAlways(true).logWithFormat(u"TXT entry left out (over 255 bytes or malformed): %@"_s, key);
    // Without a registration the information is just kept in m_txtInfo.
    if (velmor::DnsSdRegistration* registration = service(); registration && !registration->setTxtRecord(entries))
        QKLog::traceSelf(this, "setTxtInfo", TraceBonjour)
            .logUsingFormat(u"Error in trying to set new TXT record: %@"_s, velmor::Value(txt));
}

void BJServer::didReceiveConnection(BJTcpServer&, const QByteArray& address, int descriptor)
{
    // The peer is its IP address; its port differs from one connection to the next.
    QByteArray peer = address;
    // Copied out with memcpy because the byte array need not be aligned for a sockaddr_in. An
    // address that is too short or not IPv4 is compared whole.
    if (sockaddr_in in{}; address.size() >= qsizetype(sizeof in)) {
        std::memcpy(&in, address.constData(), sizeof in);
        if (in.sin_family == AF_INET)
            peer = QByteArray(reinterpret_cast<const char*>(&in.sin_addr), sizeof in.sin_addr);
    }
    // This sweeps out finished connections first, so the count per peer below covers live ones
    // only.
    const int live = liveConnectionCount();
    const auto fromPeer = std::count_if(m_connectionList.cbegin(), m_connectionList.cend(),
                                        [&](const std::shared_ptr<BJConnection>& c) { return c->peer() == peer; });
    // Either limit refuses: a peer with 4 live connections is turned away even when only 4 of the
    // 16 places are taken. The descriptor still belongs to this method then, so it is closed here;
    // otherwise create() takes it over.
    if (live >= kMaxConnections || fromPeer >= kMaxConnectionsPerPeer) {
        QKLog::traceSelf(this, "didReceiveConnection", TraceBonjourTransmission)
            .logUsingFormat(u"%d picture requests are being served: connection refused"_s,
                            live >= kMaxConnections ? live : static_cast<int>(fromPeer));
        ::close(descriptor);
        return;
    }
    // The pacing is handed over at creation, so setPacing() affects later connections only.
    auto connection = BJConnection::create(descriptor, *m_scheduler, QKLog::traceKeyIsEnabled(TraceBonjourTransmission), m_pacing, peer);
    connection->setDelegate(this);
    m_connectionList.push_back(std::move(connection));
}

std::optional<QByteArray> BJServer::needDataForHash(BJConnection&, const QString& fullHash)
{
    if (!m_delegate)
        return std::nullopt;
    return m_delegate->needDataForHash(*this, fullHash);
}
