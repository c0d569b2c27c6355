#include "localusers/BJHashedData.h"
#include "localusers/trace_keys.h"

#include "localusers/BJCache.h"
#include "localusers/BJHash.h"

#include "foundation/QKLog.h"

#include <QTcpSocket>

#include <cerrno>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr QLatin1StringView kTraceKey = TraceBonjourTransmission;
}

BJHashedData::BJHashedData() = default;

BJHashedData::~BJHashedData()
{
    m_timeout.cancel();
    closeInput();
}

bool BJHashedData::initWithFullHash(const QString& fullHash, std::shared_ptr<BJNetService> netService)
{
    _fullHash = fullHash;
    _netService = std::move(netService);
    return true;
}

void BJHashedData::obtainData(velmor::Scheduler& scheduler)
{
    if (isObtained() || m_started)
        return;
    if (!_netService) {
        error(u"no net service set"_s);
        return;
    }
    m_started = true;
    m_peerLabel = _netService->name().section(u'/', 0, 0);
    m_selfWhileFetching = shared_from_this();
    _inputStream = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = _inputStream.get();
    socket->setReadBufferSize(kReadBytes);
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] { connected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { readAvailable(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { finished(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError code) {
        if (code != QAbstractSocket::RemoteHostClosedError)
            fail(ConnectionFailed, socket->errorString());
    });
    const std::weak_ptr<BJHashedData> weak = m_selfWhileFetching;
    m_timeout = scheduler.schedule(kFetchTimeoutSeconds, [weak] {
        if (const auto self = weak.lock())
            self->fail(TimedOut, u"no complete answer within %1 seconds"_s.arg(kFetchTimeoutSeconds));
    });
    // A record can arrive before its service is resolved: the fetch starts once it is.
    _netService->whenResolved([weak] {
        if (const auto self = weak.lock(); self && self->_inputStream)
            self->_inputStream->connectToHost(self->_netService->address(), self->_netService->port());
    });
}

void BJHashedData::connected()
{
    QKLog::logSelf(this, "stream:handleEvent:")
        .logAlways(true)
        .forTraceKey(kTraceKey)
        .logUsingFormat(u"NSStreamEventOpenCompleted: %@"_s, _netService->name());
    _feeder =
        BJStreamFeeder::create(::dup(static_cast<int>(_inputStream->socketDescriptor())), m_peerLabel, QKLog::traceKeyIsEnabled(kTraceKey));
    if (_feeder) {
        _feeder->feedData(_fullHash.toUtf8() + '\0');
        _feeder->setEof(); // the sending side closes once the request is out
    }
}

void BJHashedData::readAvailable()
{
    while (_inputStream && _inputStream->bytesAvailable() > 0) {
        const QByteArray bytes = _inputStream->read(kReadBytes);
        QKLog::logSelf(this, "stream:handleEvent:")
            .logAlways(true)
            .forTraceKey(kTraceKey)
            .logUsingFormat(u"NSStreamEventHasBytesAvailable: %i %@"_s, static_cast<int>(bytes.size()), _netService->name());
        _receivedData.append(bytes);
        if (_receivedData.size() > BJCache::kMaxPictureBytes) {
            fail(TooLarge, u"more than %1 bytes"_s.arg(BJCache::kMaxPictureBytes));
            return;
        }
    }
}

void BJHashedData::finished()
{
    if (!_inputStream)
        return;
    readAvailable();
    if (!_inputStream)
        return;
    QKLog::logSelf(this, "stream:handleEvent:")
        .logAlways(true)
        .forTraceKey(kTraceKey)
        .logUsingFormat(u"NSStreamEventEndEncountered: %@"_s, _netService->name());
    // An empty reply says the colleague does not serve this hash. Anything else must be
    // the data the hash names: a reply cut short or made up is not taken.
    const QString digits = _fullHash.section(u'.', 0, 0);
    if (!_receivedData.isEmpty() && BJHash::fullHashOfData(_receivedData) != digits) {
        fail(HashMismatch, u"the data received does not match its hash"_s);
        return;
    }
    m_timeout.cancel();
    closeInput();
    _foreignData = _receivedData;
    _receivedData.clear();
    const auto keepAlive = std::move(m_selfWhileFetching);
    if (_delegate)
        _delegate->didObtainHashedData(*this);
}

void BJHashedData::fail(ErrorCode code, const QString& description)
{
    if (!_inputStream)
        return;
    m_timeout.cancel();
    closeInput();
    _receivedData.clear();
    const auto keepAlive = std::move(m_selfWhileFetching);
    error(velmor::Error(kErrorDomain, code, {{velmor::Error::LocalizedDescriptionKey, description}}));
}

void BJHashedData::closeInput()
{
    if (!_inputStream)
        return;
    QTcpSocket* socket = _inputStream.release();
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater(); // this may run inside one of its signals
    if (_feeder)
        _feeder->setEof();
}

void BJHashedData::error(const QString& text)
{
    QKLog::logSelf(this, "error").logAlways(true).logWithFormat(u"BJHashedData error (NSString). %@"_s, text);
}

void BJHashedData::error(const velmor::Error& error)
{
    if (_delegate) {
        _delegate->failedObtainHashedData(*this, error);
        return;
    }
    traceError(this, error);
}

void BJHashedData::traceError(const velmor::Object* source, const velmor::Error& error)
{
    if (error.domain() == u"NSPOSIXErrorDomain"_s && error.code() == EHOSTUNREACH)
        return;
    QKLog::logSelf(source, "error").logAlways(true).forTraceKey(kTraceKey).logUsingFormat(u"(NSError) %@"_s, error.description());
}
