#pragma once

// The serving side of one picture exchange. It reads the request (the full hash and a
// zero byte), asks its delegate for the data, and hands the reply to a writer thread
// (started only for a complete request) that sends it and closes the connection. An
// empty reply (the connection closes without data) answers a hash that is not served,
// an empty request, a request over kMaxRequestBytes, a peer that closes early and a
// peer that sends nothing within kRequestTimeoutSeconds. A connection that is still
// open kMaxConnectionSeconds after it was accepted (a peer that does not read) is shut
// down, whatever is left of the reply.
//
// Main thread only; the delegate is not owned and must outlive the connection (or be
// cleared). The connection owns its socket.

#include "localusers/BJStreamFeeder.h"

#include "core/object.h"
#include "core/scheduler.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class BJConnection;
class QSocketNotifier;

class BJConnectionDelegate {
public:
    virtual ~BJConnectionDelegate() = default;
    // The data to send for the full hash; none sends the empty reply.
    virtual std::optional<QByteArray> needDataForHash(BJConnection& connection, const QString& fullHash) = 0;
    virtual void connectionError(BJConnection& /*connection*/, const QString& /*error*/) {}
    virtual void connectionTerminated(BJConnection& /*connection*/) {}
};

class BJConnection : public velmor::Object, public std::enable_shared_from_this<BJConnection> {
public:
    static constexpr qsizetype kReadBytes = 40000;
    static constexpr qsizetype kMaxRequestBytes = 256; // a full hash is 40 digits at most
    static constexpr double kRequestTimeoutSeconds = 10.0;
    static constexpr double kMaxConnectionSeconds = 60.0;

    // A connection already reading from `descriptor`, which it takes over; `peer` names
    // the peer's address (for its owner's bookkeeping).
    static std::shared_ptr<BJConnection> create(int descriptor, velmor::Scheduler& scheduler, bool doTrace,
                                                BJStreamFeeder::Pacing pacing = {}, QByteArray peer = {});
    ~BJConnection() override;

    void setDelegate(BJConnectionDelegate* delegate) { m_delegate = delegate; }
    // The request is done with and the reply written (or given up).
    bool isFinished() const;
    const QByteArray& peer() const { return m_peer; }

private:
    BJConnection() = default;
    void readAvailable();
    void requestComplete(const QString& request);
    void endInput(); // the empty reply when nothing was queued
    void transmit();

    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_inputStream;
    QByteArray m_inputData;
    QByteArray m_outputData;
    bool m_didReceive = false;
    BJConnectionDelegate* m_delegate = nullptr;
    std::shared_ptr<BJStreamFeeder> m_feeder;
    velmor::TimerHandle m_timeout;
    velmor::TimerHandle m_deadline;
    bool m_doTrace = false;
    BJStreamFeeder::Pacing m_pacing;
    QByteArray m_peer;
};
