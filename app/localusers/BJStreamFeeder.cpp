/*
 * Sends queued bytes over a socket from a dedicated thread, so callers do not wait for the
 * network. create() starts that thread in feedLoop(); feedData(), setEof() and abort() change
 * state under m_lock and notify m_condition, on which the loop sleeps. The loop moves up to 1024
 * bytes at a time from m_data into its own chunk, and writeChunk() tries to send that without
 * holding the lock. The descriptor is closed at the end of feedLoop(); abort() merely shuts it
 * down to wake the writer.
 */
#include "localusers/BJStreamFeeder.h"

#include "foundation/QKLog.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<BJStreamFeeder> BJStreamFeeder::create(int descriptor, const QString& remoteHost, bool doTrace, Pacing pacing)
{
    if (descriptor < 0)
        return nullptr;
    std::shared_ptr<BJStreamFeeder> feeder(new BJStreamFeeder);
    feeder->m_stream = descriptor;
    feeder->m_remoteHost = remoteHost;
    feeder->m_doTrace = doTrace;
    feeder->m_pacing = pacing;
    // The fields are set before the thread starts, so it sees them without taking the lock. The
    // captured pointer is released only after feedLoop() returns.
    std::thread([self = feeder] { self->feedLoop(); }).detach();
    return feeder;
}

// The thread's reference goes after feedLoop() has closed the descriptor, so there is nothing left
// to close here.
BJStreamFeeder::~BJStreamFeeder()
{
    if (m_doTrace)
        QKLog::logSelf(this, "dealloc").logAlways(true).logWithFormat(u"feeder to '%@' dealloced"_s, m_remoteHost);
}

void BJStreamFeeder::feedData(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    {
        std::lock_guard lock(m_lock);
        m_data.append(data);
    }
    m_condition.notify_all();
}

void BJStreamFeeder::setEof()
{
    {
        // The flag changes under the lock so that the writer cannot test its wait condition, miss
        // the change and then sleep through the notification.
        std::lock_guard lock(m_lock);
        m_isEof = true;
    }
    m_condition.notify_all();
}

void BJStreamFeeder::abort()
{
    {
        std::lock_guard lock(m_lock);
        m_aborted = true;
        // This drops the queue only; what feedLoop() already holds in its chunk is discarded when
        // the loop sees m_aborted.
        m_data.clear();
        if (m_stream >= 0)
            ::shutdown(m_stream, SHUT_RDWR); // wakes a writer waiting for space
    }
    m_condition.notify_all();
}

void BJStreamFeeder::trace(const QString& line) const
{
    if (m_doTrace)
        QKLog::logSelf(this, "feedLoop").logAlways(true).log(line);
}

void BJStreamFeeder::traceStreamStatus() const
{
    if (!m_doTrace)
        return;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_stream, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (error != 0) {
        trace(u"* remote host '%1' stream ERROR: %2"_s.arg(m_remoteHost, QString::fromLocal8Bit(std::strerror(error))));
        trace(u"* remote host '%1' stream status: error"_s.arg(m_remoteHost));
    } else {
        trace(u"* remote host '%1' stream status: open"_s.arg(m_remoteHost));
    }
}

qsizetype BJStreamFeeder::writeChunk(QByteArray& chunk)
{
    // m_stream is read without the lock because, once the thread runs, only that thread changes
    // it.
    pollfd space{m_stream, POLLOUT, 0};
    const int ready = ::poll(&space, 1, static_cast<int>(m_pacing.noSpaceWait.count()));
    if (ready < 0 && errno != EINTR)
        return -1;
    // A timeout or an interrupted poll() counts as a blocked pass, not as a failure.
    if (ready <= 0)
        return 0;
    if (space.revents & (POLLERR | POLLNVAL))
        return -1;
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT keeps
    // send() from waiting even on a blocking descriptor. The count may be smaller than the chunk.
    const ssize_t written = ::send(m_stream, chunk.constData(), static_cast<size_t>(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    return written;
}

void BJStreamFeeder::feedLoop()
{
    QByteArray chunk;
    bool remained = true;
    for (bool last = false; !last;) {
        {
            std::unique_lock lock(m_lock);
            // A non-empty chunk must end the wait too: after a partial or blocked write the queue
            // can be empty while bytes are still unsent.
            m_condition.wait(lock, [this, &chunk] { return !m_data.isEmpty() || !chunk.isEmpty() || m_isEof || m_aborted; });
            if (m_aborted)
                break;
            // Refilling only an empty chunk keeps the bytes in order. With 2500 bytes queued and
            // full writes, the passes send 1024, 1024 and 452 bytes.
            if (chunk.isEmpty()) {
                chunk = m_data.left(kChunkBytes);
                m_data.remove(0, chunk.size());
            }
            if (m_isEof && m_data.isEmpty() && chunk.isEmpty()) {
                remained = false;
                break;
            }
        }
        traceStreamStatus();
        const qsizetype written = writeChunk(chunk);
        if (written > 0) {
            m_bytesSendTotal += static_cast<int>(written);
            m_timesBlocking = 0;
            chunk.remove(0, written);
            trace(u"bytes written: %1 remote host '%2' "_s.arg(written).arg(m_remoteHost));
            continue;
        }
        if (written < 0) {
            trace(u"* remote host '%1' stream ERROR: %2"_s.arg(m_remoteHost, QString::fromLocal8Bit(std::strerror(errno))));
            trace(u"* remote host '%1' stream status: error"_s.arg(m_remoteHost));
            break;
        }
        qsizetype yet = 0;
        {
            std::unique_lock lock(m_lock);
            // The pause grows with the blocked passes in a row: none on the first, 1 s on the
            // second and 30 s on the 31st with the default step. An abort cuts it short; new data
            // does not.
            if (m_condition.wait_for(lock, m_pacing.blockedStep * m_timesBlocking, [this] { return m_aborted; }))
                break;
            yet = chunk.size() + m_data.size();
        }
        ++m_timesBlocking;
        trace(u"* remote host '%1' blocks. Total bytes written: %2, bytes yet to send: %3"_s.arg(m_remoteHost)
                  .arg(m_bytesSendTotal.load())
                  .arg(yet));
        if (m_timesBlocking >= kMaxBlockedPasses) {
            trace(u"*** remote host '%1' blocks for too long; giving up...\nTotal bytes written: %2, bytes yet to send: %3"_s
                      .arg(m_remoteHost)
                      .arg(m_bytesSendTotal.load())
                      .arg(yet));
            last = true;
        }
    }
    if (!remained)
        trace(u"remote host '%1' transmission successful. Total bytes written: %2"_s.arg(m_remoteHost).arg(m_bytesSendTotal.load()));
    {
        std::lock_guard lock(m_lock); // abort() shuts the socket down only while it is open
        if (m_aborted)
            trace(u"remote host '%1' aborted. Total bytes written: %2"_s.arg(m_remoteHost).arg(m_bytesSendTotal.load()));
        ::shutdown(m_stream, SHUT_WR);
        ::close(m_stream);
        // With -1 here, a later abort() cannot shut down an unrelated socket that was given the
        // same number.
        m_stream = -1;
    }
    m_finished = true;
}
