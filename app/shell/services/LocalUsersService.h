#pragma once

// What the application shell asks of Local Users sharing (colleagues' presence);
// BonjourServerService adapts the real service. Main thread only.

#include "localusers/RemoteCallInfo.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class Contact;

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
    // Tells colleagues the call state of one own line (named by its connection identifier;
    // nothing is told without a service number).
    virtual void setNewRemoteCallInfo(const RemoteCallInfo& info) = 0;
    // Shows and hides the Local Users window.
    virtual void showBonjourWindow() = 0;
    virtual void hideBonjourWindow() = 0;
};
