#pragma once

// Local Users for the shell's tests: it publishes and browses nothing; it records the
// call states it is told and whether its window is shown, and its colleagues are the
// ones put in with addColleague().

#include "shell/services/LocalUsersService.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace velmor::test {

// One call state as it was told, by value.
struct AnnouncedCallState {
    QString uniqueClientID;
    std::optional<QString> connectionID;
    std::int32_t callState = 0;
    std::optional<QString> partyName;
    std::optional<QString> serviceNumber;

    friend bool operator==(const AnnouncedCallState&, const AnnouncedCallState&) = default;
};

class RecordingLocalUsers final : public LocalUsersService {
public:
    void startBonjourServer() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    QList<std::pair<QString, std::shared_ptr<Contact>>> contacts() override { return m_colleagues; }
    void reresolve() override {}
    void setNewRemoteCallInfo(const RemoteCallInfo& info) override
    {
        m_announced.append({info.uniqueClientID(), info.connectionID(), info.callState(), info.partyName(), info.serviceNumber()});
    }
    void showBonjourWindow() override { m_windowShown = true; }
    void hideBonjourWindow() override { m_windowShown = false; }

    void addColleague(const QString& uniqueClientID, std::shared_ptr<Contact> contact)
    {
        m_colleagues.append({uniqueClientID, std::move(contact)});
    }
    bool isWindowShown() const { return m_windowShown; }
    const QList<AnnouncedCallState>& announced() const { return m_announced; }

private:
    QList<std::pair<QString, std::shared_ptr<Contact>>> m_colleagues;
    QList<AnnouncedCallState> m_announced;
    bool m_running = false;
    bool m_windowShown = false;
};

} // namespace velmor::test
