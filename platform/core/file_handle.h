#pragma once

#include "core/export.h"
#include "core/object.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace velmor {

class FileHandle;

// What a background operation of a file handle reports.
enum class FileHandleEvent {
    ReadCompletion,            // readInBackgroundAndNotify() finished
    ReadToEndOfFileCompletion, // readToEndOfFileInBackgroundAndNotify() finished
    DataAvailable,             // waitForDataInBackgroundAndNotify(): data (or the end) can be read
    ConnectionAccepted,        // acceptConnectionInBackgroundAndNotify() finished
};

struct FileHandleNotification {
    FileHandleEvent event = FileHandleEvent::ReadCompletion;
    // The handle that reports; it stays alive while its observers run.
    FileHandle* handle = nullptr;
    // Read completions: the bytes read. Empty at the end of the stream, and when the
    // read failed (a reset connection ends the stream as well).
    std::optional<QByteArray> data;
    // ConnectionAccepted: the client's connection, a handle that owns its descriptor;
    // null when the accept failed.
    std::shared_ptr<FileHandle> acceptedConnection;
    // The errno value of a failed operation, else 0.
    int error = 0;
};

// A file descriptor (in practice a socket) with background operations that report on the
// event loop of the thread that made the handle, and a synchronous write.
//
// Background operations watch the descriptor with a socket notifier; one operation is
// pending at a time (a new one replaces it), and each reports once, to the observers of
// its event, which run at the event loop's exception boundary. The reporting handle is
// kept alive while its observers run, so an observer may drop the last reference to it.
//
// Ownership: with closeOnDestruction the handle owns the descriptor and closes it when
// destroyed; every handle stops watching its descriptor before anything else when it is
// destroyed or closed. Handles are used on their thread only.
class VELMOR_CORE_EXPORT FileHandle : public Object, public std::enable_shared_from_this<FileHandle> {
public:
    using Handler = std::function<void(const FileHandleNotification&)>;

    // The most one read takes from the descriptor.
    static constexpr qsizetype kReadChunkSize = 64 * 1024;
    // What readToEndOfFileInBackgroundAndNotify() collects at most; at this size it
    // reports what it has.
    static constexpr qsizetype kMaximumReadToEndOfFileSize = 1024 * 1024;

    // The exception that writeData() raises.
    static inline const QString OperationException = QStringLiteral("NSFileHandleOperationException");

    // Keeps one observer registered while it lives; move-only. Destroying it ends the
    // registration, also from inside a report.
    class VELMOR_CORE_EXPORT Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();
        void reset();
        bool isActive() const;

    private:
        friend class FileHandle;
        struct Entry;
        explicit Observation(std::shared_ptr<Entry> entry)
            : m_entry(std::move(entry))
        {}
        std::shared_ptr<Entry> m_entry;
    };

    // A handle for `fd` on the calling thread; null when `fd` is negative or the thread
    // has no event loop to report on.
    static std::shared_ptr<FileHandle> create(int fd, bool closeOnDestruction);

    ~FileHandle() override;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // The descriptor; -1 once the handle was closed.
    int fileDescriptor() const { return m_fd; }

    [[nodiscard]] Observation addObserver(FileHandleEvent event, Handler handler);

    // Reads what is available (at most kReadChunkSize bytes) once the descriptor is
    // readable and reports it.
    void readInBackgroundAndNotify();
    // Reads until the end of the stream (or kMaximumReadToEndOfFileSize) and reports all.
    void readToEndOfFileInBackgroundAndNotify();
    // Reports once the descriptor is readable; availableData() then takes the bytes.
    void waitForDataInBackgroundAndNotify();
    // Reports the next connection accepted on a listening socket.
    void acceptConnectionInBackgroundAndNotify();

    // One read of at most kReadChunkSize bytes; blocks on a blocking descriptor until
    // there is data. Empty at the end of the stream, on a closed handle and on failure.
    QByteArray availableData();
    // Writes all bytes before it returns. Raises OperationException when the handle is
    // closed or the write fails (never SIGPIPE).
    void writeData(const QByteArray& data);
    // Passes every later writeData() through `filter` first (none: the bytes as given);
    // for an owner that must vouch for what others write on its handle.
    void setWriteFilter(std::function<QByteArray(const QByteArray&)> filter) { m_writeFilter = std::move(filter); }
    // Stops watching and closes the descriptor (whether the handle owns it or not).
    void closeFile();

private:
    enum class Pending { None, Read, ReadToEndOfFile, Wait, Accept };

    FileHandle(int fd, bool closeOnDestruction);
    void arm(Pending operation);
    void activated();
    // One read; std::nullopt when the descriptor had nothing after all (try again).
    std::optional<QByteArray> readChunk(int* error);
    void deliver(const FileHandleNotification& notification);
    void stopWatching();

    int m_fd;
    bool m_closeOnDestruction;
    Pending m_pending = Pending::None;
    QByteArray m_collected; // read-to-end-of-file so far
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::shared_ptr<Observation::Entry>> m_observers;
    std::function<QByteArray(const QByteArray&)> m_writeFilter;
};

} // namespace velmor
