#include "localusers/BJServer.h"
#include "localusers/trace_keys.h"

#include "localusers/txt_record.h"

#include "foundation/QKLog.h"

#include <algorithm>
#include <cstring>

#include <netinet/in.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr QLatin1StringView kTraceKey = TraceBonjour;
}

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
    _id = identity;
    m_scheduler = &scheduler;
    _server = std::make_unique<BJTcpServer>();
    _server->setName(identity);
    _server->setType(serviceType);
    _server->setDelegate(this);
    _server->setDnsSd(dnsSd);
    _recorder = std::make_unique<BJRecorder>();
    _recorder->initWithBonjourLogFolder(BJRecorder::bonjourLogFolder(), u"own state"_s);
    std::optional<velmor::Error> error;
    if (!_server->start(&error)) {
        QKLog::logSelf(this, "initWithID")
            .logAlways(true)
            .logWithFormat(u"Could not start BJTcpServer: %@"_s, error ? error->description() : QString());
        _server.reset();
        return false;
    }
    return true;
}

void BJServer::stop()
{
    if (_server) {
        _server->stop();
        _server->setDelegate(nullptr);
        _server.reset();
    }
    for (const auto& connection : _connectionList)
        connection->setDelegate(nullptr);
    _connectionList.clear();
    _recorder.reset();
}

int BJServer::liveConnectionCount()
{
    std::erase_if(_connectionList, [](const std::shared_ptr<BJConnection>& c) { return c->isFinished(); });
    return static_cast<int>(_connectionList.size());
}

void BJServer::setTxtInfo(const velmor::Dictionary& info)
{
    if (!info.contains(u"name"_s))
        return;
    velmor::Dictionary txt = info;
    txt.insert(u"id"_s, _id);
    _txtInfo = txt;
    if (QKLog::traceKeyIsEnabled(kTraceKey)) {
        QKLog::logSelf(this, "setTxtInfo").logAlways(true).logWithFormat(u"setting new TXT record: %@"_s, velmor::Value(txt));
        if (_recorder)
            _recorder->addUserInfo(txt);
    }
    QStringList skipped;
    const QList<QByteArray> entries = localusers::txtEntriesFromInfo(txt, &skipped);
    for (const QString& key : skipped)
        QKLog::logSelf(this, "setTxtInfo").logAlways(true).logWithFormat(u"TXT entry left out (over 255 bytes or malformed): %@"_s, key);
    if (velmor::DnsSdRegistration* registration = service(); registration && !registration->setTxtRecord(entries))
        QKLog::logSelf(this, "setTxtInfo")
            .logAlways(true)
            .forTraceKey(kTraceKey)
            .logUsingFormat(u"Error in trying to set new TXT record: %@"_s, velmor::Value(txt));
}

void BJServer::didReceiveConnection(BJTcpServer&, const QByteArray& address, int descriptor)
{
    // The peer is its IP address; its port differs from one connection to the next.
    QByteArray peer = address;
    if (sockaddr_in in{}; address.size() >= qsizetype(sizeof in)) {
        std::memcpy(&in, address.constData(), sizeof in);
        if (in.sin_family == AF_INET)
            peer = QByteArray(reinterpret_cast<const char*>(&in.sin_addr), sizeof in.sin_addr);
    }
    const int live = liveConnectionCount();
    const auto fromPeer = std::count_if(_connectionList.cbegin(), _connectionList.cend(),
                                        [&](const std::shared_ptr<BJConnection>& c) { return c->peer() == peer; });
    if (live >= kMaxConnections || fromPeer >= kMaxConnectionsPerPeer) {
        QKLog::logSelf(this, "didReceiveConnection")
            .logAlways(true)
            .forTraceKey(TraceBonjourTransmission)
            .logUsingFormat(u"%d picture requests are being served: connection refused"_s,
                            live >= kMaxConnections ? live : static_cast<int>(fromPeer));
        ::close(descriptor);
        return;
    }
    auto connection = BJConnection::create(descriptor, *m_scheduler, QKLog::traceKeyIsEnabled(TraceBonjourTransmission), m_pacing, peer);
    connection->setDelegate(this);
    _connectionList.push_back(std::move(connection));
}

std::optional<QByteArray> BJServer::needDataForHash(BJConnection&, const QString& fullHash)
{
    if (!_delegate)
        return std::nullopt;
    return _delegate->needDataForHash(*this, fullHash);
}
