/*
 * Runs one fetch as a chain of socket signals that ends in finished() or fail(). obtainData() arms
 * the time-out and connects once the service is resolved; connected() hands the request to a
 * BJStreamFeeder, while readAvailable() collects the reply from the socket itself. Both endings go
 * through closeInput(), which empties m_inputStream, so a null m_inputStream marks a fetch that is
 * over, and late signals or timers then do nothing. initWithFullHash() must come first, and a
 * shared_ptr must own the object.
 */
#include "localusers/BJHashedData.h"
#include "localusers/trace_keys.h"

#include "localusers/BJCache.h"
#include "localusers/BJHash.h"

#include "foundation/QKLog.h"

#include <QTcpSocket>

#include <cerrno>

#include <unistd.h>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {}

BJHashedData::BJHashedData() = default;

BJHashedData::~BJHashedData()
{
    m_timeout.cancel();
    closeInput();
}

bool BJHashedData::initWithFullHash(const QString& fullHash, std::shared_ptr<BJNetService> netService)
{
    m_fullHash = fullHash;
    m_netService = std::move(netService);
    return true;
}

void BJHashedData::obtainData(velmor::Scheduler& scheduler)
{
    if (isObtained() || m_started)
        return;
    // Returning before m_started is set leaves a later call free to start the fetch.
    if (!m_netService) {
        error(u"no net service set"_s);
        return;
    }
    m_started = true;
    m_peerLabel = m_netService->name().section(u'/', 0, 0);
    m_selfWhileFetching = shared_from_this();
    m_inputStream = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = m_inputStream.get();
    socket->setReadBufferSize(kReadBytes);
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] { connected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { readAvailable(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { finished(); });
    // A colleague closing the connection is the normal end of a reply, left to the disconnected
    // signal; other errors fail the fetch.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError code) {
        if (code != QAbstractSocket::RemoteHostClosedError)
            fail(ConnectionFailed, socket->errorString());
    });
    // The timer and the wait for resolution hold a weak pointer, so neither prolongs the object's
    // life once the fetch is over.
    const std::weak_ptr<BJHashedData> weak = m_selfWhileFetching;
    m_timeout = scheduler.schedule(kFetchTimeoutSeconds, [weak] {
        if (const auto self = weak.lock())
            self->fail(TimedOut, u"no complete answer within %1 seconds"_s.arg(kFetchTimeoutSeconds));
    });
    // A record can arrive before its service is resolved: the fetch starts once it is.
    m_netService->whenResolved([weak] {
        // The time-out may have ended the fetch before the service was resolved; the socket is
        // then gone and no connection is made.
        if (const auto self = weak.lock(); self && self->m_inputStream)
            self->m_inputStream->connectToHost(self->m_netService->address(), self->m_netService->port());
    });
}

void BJHashedData::connected()
{
    QKLog::traceSelf(this, "stream:handleEvent:", TraceBonjourTransmission)
        .logUsingFormat(u"NSStreamEventOpenCompleted: %@"_s, m_netService->name());
    // dup() gives the feeder a descriptor of its own, so closing the socket does not invalidate
    // the one it writes to.
    m_feeder = BJStreamFeeder::create(::dup(static_cast<int>(m_inputStream->socketDescriptor())), m_peerLabel,
                                      QKLog::traceKeyIsEnabled(TraceBonjourTransmission));
    if (m_feeder) {
        m_feeder->feedData(m_fullHash.toUtf8() + '\0');
        m_feeder->setEof(); // the sending side closes once the request is out
    }
}

void BJHashedData::readAvailable()
{
    while (m_inputStream && m_inputStream->bytesAvailable() > 0) {
        const QByteArray bytes = m_inputStream->read(kReadBytes);
        QKLog::traceSelf(this, "stream:handleEvent:", TraceBonjourTransmission)
            .logUsingFormat(u"NSStreamEventHasBytesAvailable: %i %@"_s, static_cast<int>(bytes.size()), m_netService->name());
        m_receivedData.append(bytes);
        // Checked after each append, so the buffer passes the limit by at most one read of
        // kReadBytes.
        if (m_receivedData.size() > BJCache::kMaxPictureBytes) {
            fail(TooLarge, u"more than %1 bytes"_s.arg(BJCache::kMaxPictureBytes));
            return;
        }
    }
}

void BJHashedData::finished()
{
    if (!m_inputStream)
        return;
    // Bytes can still sit in the socket's buffer when it disconnects. Draining them may itself
    // fail as too large, which empties m_inputStream, hence the second test.
    readAvailable();
    if (!m_inputStream)
        return;
    QKLog::traceSelf(this, "stream:handleEvent:", TraceBonjourTransmission)
        .logUsingFormat(u"NSStreamEventEndEncountered: %@"_s, m_netService->name());
    // An empty reply says the colleague does not serve this hash. Anything else must be
    // the data the hash names: a reply cut short or made up is not taken.
    const QString digits = m_fullHash.section(u'.', 0, 0);
    // Only the digits are compared, as fullHashOfData() adds no extension: for "ab12.png" that is
    // "ab12".
    if (!m_receivedData.isEmpty() && BJHash::fullHashOfData(m_receivedData) != digits) {
        fail(HashMismatch, u"the data received does not match its hash"_s);
        return;
    }
    m_timeout.cancel();
    closeInput();
    m_foreignData = m_receivedData;
    m_receivedData.clear();
    // The local reference keeps the object alive through the callback, even if the delegate drops
    // the last outside one.
    const auto keepAlive = std::move(m_selfWhileFetching);
    if (m_delegate)
        m_delegate->didObtainHashedData(*this);
}

void BJHashedData::fail(ErrorCode code, const QString& description)
{
    if (!m_inputStream)
        return;
    m_timeout.cancel();
    closeInput();
    m_receivedData.clear();
    const auto keepAlive = std::move(m_selfWhileFetching);
    error(velmor::Error(kErrorDomain, code, {{velmor::Error::LocalizedDescriptionKey, description}}));
}

void BJHashedData::closeInput()
{
    if (!m_inputStream)
        return;
    QTcpSocket* socket = m_inputStream.release();
    // Disconnecting before abort() keeps its signals from re-entering finished() or fail().
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater(); // this may run inside one of its signals
    if (m_feeder)
        m_feeder->setEof();
}

void BJHashedData::error(const QString& text)
{
    QKLog::logSelf(this, "error").logAlways(true).logWithFormat(u"BJHashedData error (NSString). %@"_s, text);
}

void BJHashedData::error(const velmor::Error& error)
{
    if (m_delegate) {
        m_delegate->failedObtainHashedData(*this, error);
        return;
    }
    traceError(this, error);
}

void BJHashedData::traceError(const velmor::Object* source, const velmor::Error& error)
{
    if (error.domain() == u"NSPOSIXErrorDomain"_s && error.code() == EHOSTUNREACH)
        return;
    QKLog::traceSelf(source, "error", TraceBonjourTransmission).logUsingFormat(u"(NSError) %@"_s, error.description());
}
