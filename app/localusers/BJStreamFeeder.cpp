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
    feeder->_stream = descriptor;
    feeder->_remoteHost = remoteHost;
    feeder->_doTrace = doTrace;
    feeder->m_pacing = pacing;
    std::thread([self = feeder] { self->feedLoop(); }).detach();
    return feeder;
}

BJStreamFeeder::~BJStreamFeeder()
{
    if (_doTrace)
        QKLog::logSelf(this, "dealloc").logAlways(true).logWithFormat(u"feeder to '%@' dealloced"_s, _remoteHost);
}

void BJStreamFeeder::feedData(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    {
        std::lock_guard lock(_lock);
        _data.append(data);
    }
    _condition.notify_all();
}

void BJStreamFeeder::setEof()
{
    {
        std::lock_guard lock(_lock);
        _isEof = true;
    }
    _condition.notify_all();
}

void BJStreamFeeder::trace(const QString& line) const
{
    if (_doTrace)
        QKLog::logSelf(this, "feedLoop").logAlways(true).log(line);
}

qsizetype BJStreamFeeder::writeChunk(QByteArray& chunk)
{
    pollfd space{_stream, POLLOUT, 0};
    const int ready = ::poll(&space, 1, static_cast<int>(m_pacing.noSpaceWait.count()));
    if (ready < 0 && errno != EINTR)
        return -1;
    if (ready <= 0)
        return 0;
    if (space.revents & (POLLERR | POLLNVAL))
        return -1;
    const ssize_t written = ::send(_stream, chunk.constData(), static_cast<size_t>(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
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
            std::unique_lock lock(_lock);
            _condition.wait(lock, [this, &chunk] { return !_data.isEmpty() || !chunk.isEmpty() || _isEof; });
            if (chunk.isEmpty()) {
                chunk = _data.left(kChunkBytes);
                _data.remove(0, chunk.size());
            }
            if (_isEof && _data.isEmpty() && chunk.isEmpty()) {
                remained = false;
                break;
            }
        }
        const qsizetype written = writeChunk(chunk);
        if (written > 0) {
            _bytesSendTotal += static_cast<int>(written);
            _timesBlocking = 0;
            chunk.remove(0, written);
            trace(u"bytes written: %1 remote host '%2' "_s.arg(written).arg(_remoteHost));
            continue;
        }
        if (written < 0) {
            trace(u"* remote host '%1' stream ERROR: %2"_s.arg(_remoteHost, QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        std::this_thread::sleep_for(m_pacing.blockedStep * _timesBlocking);
        ++_timesBlocking;
        qsizetype yet = 0;
        {
            std::lock_guard lock(_lock);
            yet = chunk.size() + _data.size();
        }
        trace(u"* remote host '%1' blocks. Total bytes written: %2, bytes yet to send: %3"_s.arg(_remoteHost)
                  .arg(_bytesSendTotal.load())
                  .arg(yet));
        if (_timesBlocking >= kMaxBlockedPasses) {
            trace(u"*** remote host '%1' blocks for too long; giving up...\nTotal bytes written: %2, bytes yet to send: %3"_s
                      .arg(_remoteHost)
                      .arg(_bytesSendTotal.load())
                      .arg(yet));
            last = true;
        }
    }
    if (!remained)
        trace(u"remote host '%1' transmission successful. Total bytes written: %2"_s.arg(_remoteHost).arg(_bytesSendTotal.load()));
    ::shutdown(_stream, SHUT_WR);
    ::close(_stream);
    _stream = -1;
    m_finished = true;
}
