#pragma once

// Data known by its full hash, fetched from a colleague's picture service: connect,
// send the full hash and a zero byte, read until the colleague closes. An empty reply
// means the colleague does not serve that hash; the fetch then ends with empty data.
//
// What arrives is checked: it is taken only when its SHA-1 gives the announced full
// hash and it is at most BJCache::kMaxPictureBytes long; a lying, oversized or cut-short
// reply, a failed connection and a fetch that takes longer than kFetchTimeoutSeconds are
// reported to the delegate as failures, and the data stays not obtained. A failed fetch
// is not tried again by this object: its owner decides whether a new one is made.
//
// Main thread only. The delegate is not owned. The object holds itself alive while a
// fetch runs, until the delegate has been told.

#include "localusers/BJNetService.h"
#include "localusers/BJStreamFeeder.h"

#include "core/error.h"
#include "core/object.h"
#include "core/scheduler.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class BJHashedData;
class QTcpSocket;

class BJHashedDataDelegate {
public:
    virtual ~BJHashedDataDelegate() = default;
    virtual void didObtainHashedData(BJHashedData& /*data*/) {}
    virtual void failedObtainHashedData(BJHashedData& /*data*/, const velmor::Error& /*error*/) {}
};

class BJHashedData : public velmor::Object, public std::enable_shared_from_this<BJHashedData> {
public:
    static inline const QString kErrorDomain = QStringLiteral("BJHashedDataErrorDomain");
    enum ErrorCode { ConnectionFailed = 1, TooLarge = 2, HashMismatch = 3, TimedOut = 4 };
    static constexpr qsizetype kReadBytes = 400000;
    static constexpr double kFetchTimeoutSeconds = 30.0;

    BJHashedData();
    ~BJHashedData() override;

    virtual bool initWithFullHash(const QString& fullHash, std::shared_ptr<BJNetService> netService);

    // Starts the fetch; nothing when the data is there, or a fetch ran. The time-out
    // runs on `scheduler`.
    void obtainData(velmor::Scheduler& scheduler = velmor::Scheduler::main());
    bool isObtained() const { return m_foreignData.has_value(); }
    void setData(const QByteArray& data) { m_foreignData = data; }
    // The obtained data; empty before.
    QByteArray data() const { return m_foreignData.value_or(QByteArray()); }
    qsizetype length() const { return m_foreignData ? m_foreignData->size() : 0; }

    const QString& fullHash() const { return m_fullHash; }
    const std::shared_ptr<BJNetService>& netService() const { return m_netService; }
    void setDelegate(BJHashedDataDelegate* delegate) { m_delegate = delegate; }

    // A failure: a text is only logged; an error goes to the delegate, or is traced
    // (traceError) when there is none.
    void error(const QString& text);
    void error(const velmor::Error& error);
    // "(NSError) %@" under the transmission trace key; not for "no route to host".
    static void traceError(const velmor::Object* source, const velmor::Error& error);

private:
    void connected();
    void readAvailable();
    void finished();
    void fail(ErrorCode code, const QString& description);
    void closeInput();

    std::optional<QByteArray> m_foreignData;
    QString m_fullHash;
    BJHashedDataDelegate* m_delegate = nullptr;
    std::shared_ptr<BJNetService> m_netService;
    std::unique_ptr<QTcpSocket> m_inputStream;
    QByteArray m_receivedData;
    std::shared_ptr<BJStreamFeeder> m_feeder;
    QString m_peerLabel;
    velmor::TimerHandle m_timeout;
    bool m_started = false;
    std::shared_ptr<BJHashedData> m_selfWhileFetching;
};
