/*
 * Serves one request on an accepted socket: reads up to a zero byte, asks the delegate for the
 * matching data and gives the answer to a feeder that writes it. Input and output end separately:
 * endInput() closes the reading side while the feeder goes on with its own descriptor. Two timers
 * bound the wait for a request and the whole connection.
 */
#include "localusers/BJConnection.h"
#include "localusers/trace_keys.h"

#include "foundation/QKLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

// Takes over the descriptor: endInput() or the destructor closes it.
std::shared_ptr<BJConnection> BJConnection::create(int descriptor, velmor::Scheduler& scheduler, bool doTrace,
                                                   BJStreamFeeder::Pacing pacing, QByteArray peer)
{
    std::shared_ptr<BJConnection> connection(new BJConnection);
    connection->m_socket = descriptor;
    connection->m_doTrace = doTrace;
    connection->m_pacing = pacing;
    connection->m_peer = std::move(peer);
    connection->m_inputStream = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    BJConnection* raw = connection.get();
    // A raw pointer is enough: the notifier is destroyed with the connection, or disabled before
    // endInput() gives it up.
    QObject::connect(connection->m_inputStream.get(), &QSocketNotifier::activated, connection->m_inputStream.get(),
                     [raw] { raw->readAvailable(); });
    // The timers hold only a weak pointer, since a shared one would keep the connection alive
    // until they fire.
    const std::weak_ptr<BJConnection> weak = connection;
    connection->m_timeout = scheduler.schedule(kRequestTimeoutSeconds, [weak] {
        if (const auto self = weak.lock(); self && !self->m_didReceive) {
            QKLog::traceSelf(self.get(), "timeout", TraceBonjourTransmission)
                .logUsingFormat(u"no request within %f seconds: closed"_s, kRequestTimeoutSeconds);
            self->endInput();
        }
    });
    connection->m_deadline = scheduler.schedule(kMaxConnectionSeconds, [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        QKLog::traceSelf(self.get(), "timeout", TraceBonjourTransmission)
            .logUsingFormat(u"connection open for more than %f seconds: closed"_s, kMaxConnectionSeconds);
        self->endInput();
        // Ending the input lets the writer finish what it has; abort() is needed for a peer that
        // does not read its answer. The local shared pointer keeps the connection alive even if
        // the delegate drops it during endInput().
        if (self->m_feeder)
            self->m_feeder->abort();
    });
    return connection;
}

BJConnection::~BJConnection()
{
    m_timeout.cancel();
    m_inputStream.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_feeder)
        m_feeder->setEof(); // nothing more comes: the writer closes its side and ends
}

bool BJConnection::isFinished() const
{
    return m_didReceive && (!m_feeder || m_feeder->isFinished());
}

// A request may arrive in pieces: they are collected until the last byte received is zero, and the
// text before the first zero is the request. MSG_DONTWAIT keeps a false wake-up from blocking the
// main thread.
void BJConnection::readAvailable()
{
    QByteArray buffer(kReadBytes, Qt::Uninitialized);
    const ssize_t count = ::recv(m_socket, buffer.data(), static_cast<size_t>(buffer.size()), MSG_DONTWAIT);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        if (m_delegate)
            m_delegate->connectionError(*this, error);
        endInput();
        return;
    }
    if (count == 0) { // the peer closed before its request was complete
        endInput();
        return;
    }
    m_inputData.append(buffer.constData(), count);
    if (m_inputData.size() > kMaxRequestBytes) {
        endInput();
        return;
    }
    if (m_inputData.endsWith('\0'))
        requestComplete(QString::fromUtf8(m_inputData.left(m_inputData.indexOf('\0'))));
}

void BJConnection::requestComplete(const QString& request)
{
    // The feeder gets a duplicate, so closing m_socket in endInput() leaves its descriptor open
    // for writing.
    m_didReceive = true;
    // The writer's thread starts only now: a connection that never asks costs no thread.
    m_feeder = BJStreamFeeder::create(::dup(m_socket), u"BJConnection"_s, m_doTrace, m_pacing);
    if (!request.isEmpty() && m_delegate) {
        m_outputData = m_delegate->needDataForHash(*this, request).value_or(QByteArray());
    }
    transmit();
    endInput();
}

void BJConnection::transmit()
{
    if (!m_outputData.isEmpty() && m_feeder) {
        m_feeder->feedData(m_outputData);
        m_outputData.clear();
    }
}

// Can run again, for instance when the deadline passes after a served request. The emptied
// m_inputStream stops the second run, so the socket is closed and the delegate told only once.
// m_didReceive is set even without a request, as isFinished() would otherwise stay false.
void BJConnection::endInput()
{
    m_didReceive = true;
    m_timeout.cancel();
    if (m_feeder)
        m_feeder->setEof();
    if (!m_inputStream)
        return;
    m_inputStream->setEnabled(false);
    m_inputStream.release()->deleteLater(); // this may run inside its own signal
    ::shutdown(m_socket, SHUT_RD);
    ::close(m_socket);
    m_socket = -1;
    // Comes last, so the delegate finds the socket already closed.
    if (m_delegate)
        m_delegate->connectionTerminated(*this);
}
