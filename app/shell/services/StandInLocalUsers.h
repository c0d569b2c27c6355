#pragma once

// Stand-in for Local Users sharing until its subsystem is hooked up: it publishes nothing
// and browses nothing (it keeps the call states it is told); its colleagues are the ones put in with addColleague().

#include "shell/services/LocalUsersService.h"

class StandInLocalUsers final : public LocalUsersService {
public:
    void startBonjourServer() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    QList<std::pair<QString, std::shared_ptr<Contact>>> contacts() override { return m_colleagues; }
    void reresolve() override {}
    void setNewRemoteCallInfo(const RemoteCallInfo& info) override { m_announced.append(info); }
    void showBonjourWindow() override { m_windowShown = true; }
    void hideBonjourWindow() override { m_windowShown = false; }

    void addColleague(const QString& uniqueClientID, std::shared_ptr<Contact> contact)
    {
        m_colleagues.append({uniqueClientID, std::move(contact)});
    }
    bool isWindowShown() const { return m_windowShown; }
    const QList<RemoteCallInfo>& announced() const { return m_announced; }

private:
    QList<std::pair<QString, std::shared_ptr<Contact>>> m_colleagues;
    QList<RemoteCallInfo> m_announced;
    bool m_running = false;
    bool m_windowShown = false;
};
