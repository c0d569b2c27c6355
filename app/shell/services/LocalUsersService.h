#pragma once

// What the application shell asks of Local Users sharing (colleagues' presence). The real
// service is adapted to this interface where the shell builds its services; until then a
// stand-in takes its place (StandInLocalUsers). Main thread only.

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class Contact;

// One own line's call state as colleagues are told it. The state: 1 an inbound call
// rings, 2 an outbound call is placed, 4 a call is established, 0 the line is idle again.
struct RemoteCallInfo {
    QString uniqueClientID; // the party's Local Users identity, or "unknown"
    std::optional<QString> connectionID;
    std::int32_t callState = 0;
    std::optional<QString> partyName;
    QString serviceNumber; // the line's connection number; nothing is told without one

    friend bool operator==(const RemoteCallInfo&, const RemoteCallInfo&) = default;
};

class LocalUsersService {
public:
    LocalUsersService() = default;
    LocalUsersService(const LocalUsersService&) = delete;
    LocalUsersService& operator=(const LocalUsersService&) = delete;
    virtual ~LocalUsersService() = default;

    // Starts the service, stopping a running one first. May throw; the caller catches.
    virtual void startBonjourServer() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The colleagues known now, keyed by their unique client identifier, in the service's
    // order (a copy).
    virtual QList<std::pair<QString, std::shared_ptr<Contact>>> contacts() = 0;
    virtual void reresolve() = 0;
    // Tells colleagues the call state of one own line.
    virtual void setNewRemoteCallInfo(const RemoteCallInfo& info) = 0;
    // Shows and hides the Local Users window.
    virtual void showBonjourWindow() = 0;
    virtual void hideBonjourWindow() = 0;
};
