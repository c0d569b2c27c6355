#pragma once

// The writer of one side of a picture exchange: a thread of its own that sends what is
// queued in chunks of at most 1024 bytes, waits while the socket has no space, gives up
// after 31 blocked passes in a row, and then shuts the sending side down and closes its
// descriptor, whether everything was written, the socket failed, it gave up or it was
// aborted.
//
// Ownership: the feeder owns the descriptor it is given. Its thread holds the feeder, so
// the feeder outlives its owner while it writes; the thread ends after the last pass.
// feedData() and setEof() may be called from any thread.

#include "core/object.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// How long a feeder's thread waits: for space on a full socket, and per blocked pass
// (the blocked counter times the step). Tests shorten them.
struct BJFeederPacing {
    std::chrono::milliseconds noSpaceWait{5000};
    std::chrono::milliseconds blockedStep{1000};
};

class BJStreamFeeder : public velmor::Object, public std::enable_shared_from_this<BJStreamFeeder> {
public:
    static constexpr qsizetype kChunkBytes = 1024;
    static constexpr int kMaxBlockedPasses = 31;

    using Pacing = BJFeederPacing;

    // A running feeder on `descriptor` (a connected stream socket); none for -1.
    static std::shared_ptr<BJStreamFeeder> create(int descriptor, const QString& remoteHost, bool doTrace, Pacing pacing = {});
    ~BJStreamFeeder() override;

    // Queues the bytes; empty data does nothing.
    void feedData(const QByteArray& data);
    // No more bytes come: the socket is closed once everything queued is written.
    void setEof();
    // Gives up at once: what is queued is dropped, the socket is shut down and closed.
    void abort();

    // The thread has closed the socket.
    bool isFinished() const { return m_finished.load(); }
    int bytesSendTotal() const { return m_bytesSendTotal.load(); }

private:
    BJStreamFeeder() = default;
    void feedLoop();
    // Writes once when there is space; the count, 0 when blocked, -1 when the socket failed.
    qsizetype writeChunk(QByteArray& chunk);
    void trace(const QString& line) const;
    // When tracing, the socket's state at the start of a pass.
    void traceStreamStatus() const;

    QByteArray m_data;
    std::mutex m_lock;
    std::condition_variable m_condition;
    int m_stream = -1;
    bool m_isEof = false;
    bool m_aborted = false;
    int m_timesBlocking = 0;
    QString m_remoteHost;
    std::atomic<int> m_bytesSendTotal{0};
    bool m_doTrace = false;
    Pacing m_pacing;
    std::atomic<bool> m_finished{false};
};
