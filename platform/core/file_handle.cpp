/*
 * Runs one-shot reads, waits and accepts on a descriptor through the Qt event loop, and writes to
 * it synchronously. A request records its operation and enables a read notifier. When the
 * descriptor turns readable, the notifier is disabled, the operation taken out and its system call
 * made, and the outcome goes to the observers of that event. An operation that found nothing, or
 * has not reached its end, arms itself again instead of reporting. After a report nothing is
 * pending, so a caller that wants more must ask again.
 */
#include "core/file_handle.h"

#include "core/exception.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor {

// Shared between the registration and the handle's list, so either may go first; `active` ends the
// registration without the Observation having to reach the handle.
struct FileHandle::Observation::Entry {
    FileHandleEvent event;
    Handler handler;
    bool active = true;
};

FileHandle::Observation& FileHandle::Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        // A plain pointer move would leave the old entry active in its handle's list, with nobody
        // left to end it.
        reset();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

FileHandle::Observation::~Observation()
{
    reset();
}

void FileHandle::Observation::reset()
{
    if (m_entry) {
        m_entry->active = false;
        // Frees what the handler captured now; the entry itself may stay in the handle's list
        // until the next addObserver().
        m_entry->handler = nullptr;
        m_entry.reset();
    }
}

bool FileHandle::Observation::isActive() const
{
    return m_entry && m_entry->active;
}

std::shared_ptr<FileHandle> FileHandle::create(int fd, bool closeOnDestruction)
{
    // The socket notifier works through the thread's event dispatcher. On null the caller still
    // owns `fd`.
    if (fd < 0 || !QAbstractEventDispatcher::instance())
        return nullptr;
    return std::shared_ptr<FileHandle>(new FileHandle(fd, closeOnDestruction));
}

FileHandle::FileHandle(int fd, bool closeOnDestruction)
    : m_fd(fd),
      m_closeOnDestruction(closeOnDestruction)
{}

FileHandle::~FileHandle()
{
    // Before the close, so that the notifier does not watch a number the system may give to
    // another file.
    stopWatching();
    if (m_closeOnDestruction && m_fd >= 0)
        ::close(m_fd);
}

FileHandle::Observation FileHandle::addObserver(FileHandleEvent event, Handler handler)
{
    std::erase_if(m_observers, [](const auto& entry) { return !entry->active; });
    auto entry = std::make_shared<Observation::Entry>(Observation::Entry{event, std::move(handler)});
    m_observers.push_back(entry);
    return Observation(std::move(entry));
}

void FileHandle::readInBackgroundAndNotify()
{
    arm(Pending::Read);
}

void FileHandle::readToEndOfFileInBackgroundAndNotify()
{
    // Drops what an earlier, replaced read-to-end had gathered.
    m_collected.clear();
    arm(Pending::ReadToEndOfFile);
}

void FileHandle::waitForDataInBackgroundAndNotify()
{
    arm(Pending::Wait);
}

void FileHandle::acceptConnectionInBackgroundAndNotify()
{
    arm(Pending::Accept);
}

void FileHandle::arm(Pending operation)
{
    if (m_fd < 0)
        return;
    m_pending = operation;
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        // A strong pointer here would be a cycle, as the handle owns the notifier. The locked one
        // keeps the handle alive until activated() returns.
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->activated();
        });
    }
    m_notifier->setEnabled(true);
}

void FileHandle::stopWatching()
{
    m_pending = Pending::None;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.reset();
    }
}

// Three outcomes: nullopt when nothing was there, an empty array with `error` untouched at the end
// of the stream, an empty array with `error` set on failure.
std::optional<QByteArray> FileHandle::readChunk(int* error)
{
    QByteArray buffer(kReadChunkSize, Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::read(m_fd, buffer.data(), static_cast<size_t>(buffer.size()));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::nullopt;
        *error = errno;
        return QByteArray();
    }
    buffer.truncate(n);
    // The buffer was allocated for a full chunk; a short read should not hold on to 64 KiB.
    buffer.squeeze();
    return buffer;
}

void FileHandle::activated()
{
    // The notifier would fire again for as long as unread data is there, and a wait reads nothing
    // itself.
    if (m_notifier)
        m_notifier->setEnabled(false);
    // Cleared before the report, so that an observer can start the next operation from inside it.
    const Pending operation = std::exchange(m_pending, Pending::None);
    FileHandleNotification notification;
    notification.handle = this;

    switch (operation) {
    case Pending::None: return;
    case Pending::Read: {
        notification.event = FileHandleEvent::ReadCompletion;
        notification.data = readChunk(&notification.error);
        if (!notification.data) {
            arm(Pending::Read);
            return;
        }
        break;
    }
    case Pending::ReadToEndOfFile: {
        notification.event = FileHandleEvent::ReadToEndOfFileCompletion;
        const std::optional<QByteArray> chunk = readChunk(&notification.error);
        // With 1048000 bytes collected, 576 more are taken from the next chunk, which reaches the
        // limit of 1048576.
        if (chunk && !chunk->isEmpty())
            m_collected.append(chunk->left(kMaximumReadToEndOfFileSize - m_collected.size()));
        const bool ended = chunk && (chunk->isEmpty() || m_collected.size() >= kMaximumReadToEndOfFileSize);
        if (!ended) {
            arm(Pending::ReadToEndOfFile);
            return;
        }
        notification.data = std::exchange(m_collected, QByteArray());
        break;
    }
    case Pending::Wait: notification.event = FileHandleEvent::DataAvailable; break;
    case Pending::Accept: {
        notification.event = FileHandleEvent::ConnectionAccepted;
        int client;
        do {
            client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        } while (client < 0 && errno == EINTR);
        // ECONNABORTED means that this client left before it was accepted; the listening socket
        // goes on.
        if (client < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)) {
            arm(Pending::Accept);
            return;
        }
        if (client < 0)
            notification.error = errno;
        else if (!(notification.acceptedConnection = create(client, true)))
            ::close(client);
        break;
    }
    }
    deliver(notification);
}

void FileHandle::deliver(const FileHandleNotification& notification)
{
    // Observers added or removed while the report runs: the copy decides who is asked,
    // the flag whether one removed meanwhile still is.
    const auto observers = m_observers;
    for (const auto& entry : observers) {
        if (!entry->active || entry->event != notification.event)
            continue;
        // A copy, as an observer may end its own registration while it runs, which clears the
        // entry's handler.
        const Handler handler = entry->handler;
        catchAtBoundary([&] { handler(notification); });
    }
}

QByteArray FileHandle::availableData()
{
    if (m_fd < 0)
        return {};
    int error = 0;
    return readChunk(&error).value_or(QByteArray());
}

void FileHandle::writeData(const QByteArray& given)
{
    if (m_fd < 0)
        raise(OperationException, QStringLiteral("*** -[FileHandle writeData:]: the handle is closed"));
    const QByteArray data = m_writeFilter ? m_writeFilter(given) : given;
    const char* bytes = data.constData();
    qsizetype left = data.size();
    // Tried as a socket first, since send() can suppress SIGPIPE; ENOTSOCK switches to write() for
    // the rest.
    bool isSocket = true;
    while (left > 0) {
        ssize_t n =
            isSocket ? ::send(m_fd, bytes, static_cast<size_t>(left), MSG_NOSIGNAL) : ::write(m_fd, bytes, static_cast<size_t>(left));
        if (n < 0 && errno == ENOTSOCK && isSocket) {
            isSocket = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise(OperationException, QStringLiteral("*** -[FileHandle writeData:]: ") + QString::fromLocal8Bit(std::strerror(errno)));
        bytes += n;
        left -= n;
    }
}

void FileHandle::closeFile()
{
    stopWatching();
    if (m_fd >= 0) {
        ::close(m_fd);
        // Marks the handle closed: the destructor does not close again, requests do nothing and
        // writeData() raises.
        m_fd = -1;
    }
}

} // namespace velmor
