#pragma once

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/export.h"

#include "core/file_handle.h"
#include "core/scheduler.h"
#include "core/unique_descriptor.h"
#include "core/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct sockaddr_in;

namespace velmor {
class ReachabilityTarget;
}

class QKTelephonyIPConnection;

// The routine that the reachability service calls when the server host's reachability
// changes: connects an active connection that has tried to connect before and has no link
// when the host becomes reachable, and drops the link or the pending connect when it
// becomes unreachable (or reachable only through a link yet to be built). Ignored while
// the application delegate reports that the system sleeps, and for connections that are
// not registered under their current name.
QKTELEPHONY_EXPORT void ReachabilityCallback(velmor::ReachabilityTarget* target, std::uint32_t flags, QKTelephonyIPConnection* connection);

// The connection class of telephone systems reached over one TCP link (a PBX, a CTI
// server, an IP phone). A plug-in derives its connection class from this one, overrides
// handleReceivedData() to parse what arrived (line by line with firstLineFromReadBuffer()
// for a line-based protocol) and writes its requests with writeString() or writeData().
//
// The connect resolves the configured `server` to an IPv4 address and connects to `port`;
// it blocks its thread for the look-up and for at most kConnectTimeoutSeconds for the
// handshake. Reading is event-driven on the connecting thread: every read appends to
// readBuffer and calls handleReceivedData(). Writes are synchronous. A link that the peer
// closes, or on which a write fails, is reported closed (twice: once by disconnect(),
// once more after it) and built again; a link that dies within kShortLivedLinkSeconds
// (by the connection's scheduler() clock) counts as a failed connect attempt, so the
// reconnects follow the retry schedule instead of a tight loop.
//
// Every connection whose server is configured is watched for reachability and held by a
// process-wide registry (keyed by its name at creation) until the process ends, or until
// endReachabilityMonitoring() when the connection is removed.
//
// Threads: everything runs on the thread that created the connection (the main thread).
// Ownership: the connection is held in a std::shared_ptr; it owns its socket (through
// fileHandle) and its reachability target. Destroying it stops watching both first.
class QKTELEPHONY_EXPORT QKTelephonyIPConnection : public QKTelephonyConnection {
public:
    static constexpr long kConnectTimeoutSeconds = 5;
    // The longest line that reaches readBuffer, in bytes before its terminator: the bytes
    // of a longer one are discarded up to its terminator as they arrive (logged once). Complete lines that the subclass
    // left in readBuffer beyond this size are discarded at the next read (logged).
    static constexpr qsizetype kMaximumReadBufferSize = 1024 * 1024;
    static constexpr double kShortLivedLinkSeconds = 3.0;

    QKTelephonyIPConnection();
    ~QKTelephonyIPConnection() override;

    // Runs the base initialiser, then sets up reachability monitoring of the host named by
    // the configuration's keyOfHostUsedForReachabilityMonitoring() entry.
    bool initWithConfiguration(const velmor::MutableDictionary::Ptr& configuration, const std::shared_ptr<QKVelmorPlugin>& plugin) override;

    // The socket's local port exactly as its address stores it: in network byte order,
    // not converted (local port 5060 reads 50195 on a little-endian host).
    virtual std::int32_t localPort() const;
    // The socket's local IPv4 address, four bytes in network order.
    virtual QByteArray localAddress() const;
    // A finished read of the current handle: appends, calls handleReceivedData() and reads
    // on; an empty item means the link died.
    virtual void dataReceived(const velmor::FileHandleNotification& notification);
    // A finished read to the end of the stream (only a subclass starts one): reports the closing.
    virtual void connectionClosed(const velmor::FileHandleNotification& notification);
    // Writes the text's ASCII bytes when connected (no line end is added); otherwise drops
    // the text and builds the connection. Never raises.
    virtual void writeString(const QString& string);
    // Writes the bytes synchronously. A write that fails ends the link as a link that the
    // peer closed ends (the closing reported, the connection built again or retried on the
    // schedule); then the exception goes on to the caller.
    virtual void writeData(const QByteArray& data);
    virtual void setReadBuffer(const QByteArray& data);
    // Hook for subclasses; base: NO. The framework never calls it.
    virtual bool serverResponseIndicatesError(const velmor::Value& response);
    // Hook called after each non-empty read has been appended to readBuffer; base: nothing.
    virtual void handleReceivedData();
    // The configuration key naming the host to watch; asked once, at initialisation. "server".
    virtual QString keyOfHostUsedForReachabilityMonitoring() const;
    virtual std::optional<QString> lastSentString() const;
    virtual void setLastSentString(const std::optional<QString>& lastSentString);
    // Removes the first complete line from readBuffer and returns it without its
    // terminator, a line feed (a carriage return before it is dropped too) or a NUL byte.
    // Null when no complete line is there (the buffer is left as it is). A line is judged
    // when its terminator is there: a complete line that holds a byte outside 7-bit ASCII
    // is removed and skipped (logged), and the next line is looked at. Take lines in a loop
    // until null; the lines taken do not depend on how the bytes were split into reads, and
    // every byte is looked at once, however the lines arrive. A subclass may change
    // readBuffer itself: what it appends is looked at like received bytes, and any other
    // change of its size or of where its bytes lie makes the next call look at the whole
    // buffer again. One that overwrites bytes in place, keeping the size, goes through
    // setReadBuffer().
    virtual std::optional<QString> firstLineFromReadBuffer();
    virtual bool loggedIn() const;
    virtual void setLoggedIn(bool loggedIn);
    // YES when the base says so, or when the edited copy's `server` or `port` is missing
    // or not the same string as the live one.
    bool needsReconnectForChangedConfiguration() override;
    // Stops line monitoring first when connected and StopMonitorsOnDisconnecting is set;
    // then idle, call state 0 and the closing reported. Always YES.
    bool disconnect() override;
    // Entering Idle or Failed drops the link (the socket closes) and the read buffer.
    void setConnectionStateToStateWithName(const QString& name) override;
    void connectTelephonyConnection() override;
    virtual void recordConnectionAttemptForNetworkReachability();
    // For a connection that is removed for good: stops watching its server host and takes
    // it out of the reachability registry, which then no longer keeps it alive, so no
    // reachability change connects or disconnects it again. An entry that another
    // connection of the same name holds is left alone.
    void endReachabilityMonitoring();
    // "<IPv4 address>:<port as configured>", set by each successful connect.
    std::optional<QString> serviceID() const override;
    virtual void setServiceID(const std::optional<QString>& serviceID);
    void systemWillSleep() override;
    void systemWokeUp() override;

    // ---- Platform plumbing (no counterpart in the plug-in contract's list).

    // How the connect waits for the handshake: the socket, the limit in seconds → >0
    // ready, 0 timed out, <0 failed (errno set). Null is poll(2). For tests.
    using ConnectWait = std::function<int(int fd, long timeoutSeconds)>;
    void setConnectWait(ConnectWait wait) { m_connectWait = std::move(wait); }
    // Empties the process-wide reachability registry; for tests only.
    static void resetReachabilityRegistryForTesting();

protected:
    std::shared_ptr<velmor::FileHandle> m_fileHandle;
    std::int32_t m_fileDescriptor = 0;
    std::optional<QByteArray> m_readBuffer;
    std::optional<QString> m_serviceID;
    bool m_loggedIn = false;
    std::optional<QString> m_lastSentString;

private:
    friend void ReachabilityCallback(velmor::ReachabilityTarget*, std::uint32_t, QKTelephonyIPConnection*);

    void setUpReachabilityMonitoring();
    void stopReachabilityMonitoring();
    // What the line splitting knows of readBuffer. It holds while the buffer's bytes lie
    // where they lay and it has not shrunk since it was noted; the tail is known only while
    // the size is the same too.
    struct LineScan {
        const char* bytes = nullptr;
        qsizetype size = -1;
        qsizetype offset = 0;        // bytes at the buffer's start known to hold no terminator
        bool offsetNonAscii = false; // those bytes hold a byte outside 7-bit ASCII
        qsizetype tail = -1;         // length of the unterminated line at the end; -1: not known
    };

    // The steps of connectTelephonyConnection(); each failing one has logged why.
    bool mayConnectNow();
    void beginConnectAttempt();
    std::optional<sockaddr_in> serverAddress();
    velmor::UniqueDescriptor openLinkTo(const sockaddr_in& address);
    bool adoptLink(velmor::UniqueDescriptor socket, const sockaddr_in& address);

    void dropLink();
    void linkDied();
    double now() const;
    void checkLineScan();
    void noteLineScan();
    void forgetLineScan();
    void appendReceivedBytes(QByteArrayView data);

    std::shared_ptr<velmor::ReachabilityTarget> m_reachabilityTarget;
    velmor::FileHandle::Observation m_readObservation;
    velmor::FileHandle::Observation m_readToEndObservation;
    LineScan m_lineScan;
    bool m_discardingOverlongLine = false; // the rest of an over-long line is yet to come
    double m_linkBuiltAt = 0;
    std::int64_t m_shortLivedLinksInARow = 0;
    ConnectWait m_connectWait;
};
