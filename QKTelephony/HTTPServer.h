#pragma once

#include "QKTelephony/export.h"

#include "core/error.h"
#include "core/file_handle.h"
#include "core/http_message.h"
#include "core/object.h"
#include "core/scheduler.h"
#include "core/unique_descriptor.h"
#include "core/value.h"

#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

class HTTPResponseHandler;

// Posted on the default notification centre, object the server, no user info, whenever
// the server's state changes; read the state, the last error and the port from the server.
inline constexpr QLatin1StringView HTTPServerNotificationStateChanged{"ServerNotificationStateChanged"};
// The user-data key that names the telephony connection the server works for (in log lines).
inline constexpr QLatin1StringView HTTPServerUserDataConnectionKey{"Connection"};
// The domain of the server's error records.
inline constexpr QLatin1StringView HTTPServerErrorDomain{"HTTPServerError"};

enum HTTPServerState : std::int32_t {
    HTTPServerStateIdle = 0,
    HTTPServerStateStarting = 1,
    HTTPServerStateError = 2,
    HTTPServerStateRunning = 3,
    HTTPServerStateStopping = 4,
};

// A small HTTP server that a plug-in runs for one of its telephony connections. It listens
// on a TCP port on all IPv4 addresses (phones on the network send their events there),
// assembles each request until its header is complete and hands request and client to the
// first response handler class that takes it (HTTPResponseHandler); the base handler
// answers "501 - Not Implemented".
//
// What one client may cost is bounded: a request header of at most
// velmor::HTTPMessage::kMaximumHeaderSize bytes, kMaximumPendingRequests clients with an
// incomplete header at once (more are closed when accepted), and kRequestHeaderTimeLimit
// seconds from acceptance to a complete header. Malformed requests are closed unanswered;
// a request whose body length is in doubt (velmor::HTTPMessage::hasUnambiguousBodyLength())
// is answered "400 Bad Request" and closed.
//
// The server and its handlers run on the thread that started it and take no lock.
// Ownership: a server is always held in a std::shared_ptr (its handlers hold it while
// they answer). It owns its listening socket, the clients whose header is incomplete and
// the handler set; destroying it stops watching all of them first and closes them. The
// owner stops a running server before it lets it go.
class QKTELEPHONY_EXPORT HTTPServer : public velmor::Object, public std::enable_shared_from_this<HTTPServer> {
public:
    static constexpr std::size_t kMaximumPendingRequests = 64;
    static constexpr double kRequestHeaderTimeLimit = 30.0;
    static constexpr int kListenBacklog = 64;
    // After an accept that failed, the next one is asked for this much later.
    static constexpr double kAcceptRetryDelay = 1.0;

    HTTPServer();
    ~HTTPServer() override;

    // State idle, no handlers, no pending requests. The trace key (may be absent) gates
    // the start's log lines; the user data's "Connection" value names the connection.
    virtual bool initWithTraceKey(const std::optional<QString>& traceKey, const std::optional<velmor::Dictionary>& userData);

    virtual std::shared_ptr<const velmor::Error> lastError() const;
    // Keeps the error; a non-null one stops the server (state idle) and is logged.
    virtual void setLastError(const std::shared_ptr<const velmor::Error>& error);
    virtual std::uint64_t portnumber() const;
    virtual void setPortnumber(std::uint64_t portnumber);
    virtual std::int32_t state() const;
    // Posts HTTPServerNotificationStateChanged when the value changes.
    virtual void setState(std::int32_t state);
    virtual std::optional<velmor::Dictionary> userData() const;
    // Records an error of the domain "HTTPServerError" (through setLastError()).
    virtual void setErrorWithCode(std::int64_t code, const QString& localizedName);
    // Listens on `port` modulo 65536, or on a port the system chooses when that one cannot
    // be bound (portnumber() tells which). A failure ends in state idle with lastError()
    // set. A running server is stopped by its owner before it is started again.
    virtual void startHTTPServerUsingPort(std::uint64_t port);
    // Forgets a client whose request is incomplete, closing its connection when asked.
    virtual void stopReceivingForFileHandle(const std::shared_ptr<velmor::FileHandle>& fileHandle, bool close);
    // Stops listening, ends every handler's response and closes every pending client.
    virtual void stopHTTPServer();
    // Ends the handler's response and drops it from the handler set.
    virtual void closeHandler(const std::shared_ptr<HTTPResponseHandler>& handler);

    // ---- Notifications: what the listening socket and the pending clients report.
    virtual void receiveIncomingConnectionNotification(const velmor::FileHandleNotification& notification);
    virtual void receiveIncomingDataNotification(const velmor::FileHandleNotification& notification);

    // The scheduler of the header time limit; null (the default) is the main thread's.
    void setScheduler(velmor::Scheduler* scheduler) { m_scheduler = scheduler; }

    // The text of an error code of the table, looked up in the string table
    // "HTTPServerErrors" of the main bundle; the English text without a translation.
    static QString localizedErrorText(std::int64_t code);

protected:
    std::shared_ptr<const velmor::Error> m_lastError;
    std::shared_ptr<velmor::FileHandle> m_listeningHandle;
    velmor::UniqueDescriptor m_socket; // the listening descriptor's owner; invalid while not running
    std::uint64_t m_portnumber = 0;
    std::int32_t m_state = HTTPServerStateIdle;
    std::map<std::shared_ptr<velmor::FileHandle>, std::shared_ptr<velmor::HTTPMessage>> m_incomingRequests;
    std::set<std::shared_ptr<HTTPResponseHandler>> m_responseHandlers;
    std::optional<QString> m_traceKey;
    std::optional<velmor::Dictionary> m_userData;

private:
    struct PendingClient {
        velmor::FileHandle::Observation observation;
        velmor::TimerHandle deadline;
    };

    void failStart(std::int64_t code);
    void refuseRequest(const std::shared_ptr<velmor::FileHandle>& client, const velmor::HTTPMessage& request);
    velmor::Scheduler& scheduler() const;

    velmor::FileHandle::Observation m_acceptObservation;
    std::map<const velmor::FileHandle*, PendingClient> m_pendingClients;
    velmor::Scheduler* m_scheduler = nullptr;
};
