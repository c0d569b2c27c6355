#pragma once

// The call state of one telephone line: an own line as the call-event handlers announce
// it, or a colleague's line as its published state word reads back.
//
// States (RemoteCallState): 0 idle, 1 ringing (an inbound call alerts), 2 ringout (an
// outbound call rings at the far end), 3 busy (a colleague's line in a call), 4 connected
// (an own line in a call), 5 failed. A colleague's line only ever carries 0 to 3.
//
// An own line is named by its connection identifier, a colleague's by its line record;
// only canDivert changes after the object is made.

#include "contacts/RemoteTelephonyService.h"

#include "core/object.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

enum RemoteCallState : std::int32_t {
    RemoteCallStateIdle = 0,
    RemoteCallStateRingin = 1,
    RemoteCallStateRingout = 2,
    RemoteCallStateBusy = 3,
    RemoteCallStateConnected = 4,
    RemoteCallStateFailed = 5,
};

class RemoteCallInfo : public velmor::Object {
public:
    RemoteCallInfo() = default;

    // With a line record the connection identifier stays null.
    virtual bool initWithUniqueClientIDRemoteServiceConnectionIDCallStatePartyNameServiceNumber(
        const QString& uniqueClientID, std::shared_ptr<RemoteTelephonyService> remoteService, const std::optional<QString>& connectionID,
        std::int32_t callState, const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber);
    bool initWithUniqueClientIDRemoteServiceCallStatePartyNameServiceNumber(const QString& uniqueClientID,
                                                                            std::shared_ptr<RemoteTelephonyService> remoteService,
                                                                            std::int32_t callState, const std::optional<QString>& partyName,
                                                                            const std::optional<QString>& serviceNumber);
    bool initWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(const QString& uniqueClientID,
                                                                           const std::optional<QString>& connectionID,
                                                                           std::int32_t callState, const std::optional<QString>& partyName,
                                                                           const std::optional<QString>& serviceNumber);

    // A colleague's line.
    static std::shared_ptr<RemoteCallInfo> remoteCallInfoWithUniqueClientIDRemoteServiceCallStatePartyNameServiceNumber(
        const QString& uniqueClientID, std::shared_ptr<RemoteTelephonyService> remoteService, std::int32_t callState,
        const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber);
    // An own line, named by its connection identifier.
    static std::shared_ptr<RemoteCallInfo> remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
        const QString& uniqueClientID, const std::optional<QString>& connectionID, std::int32_t callState,
        const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber);

    // The log text, with the state's word ("idle", "ringin", "ringout", "busy",
    // "connected", else "unknown").
    QString description() const override;
    static QString logWordForCallState(std::int32_t callState);

    const QString& uniqueClientID() const { return m_uniqueClientID; }
    const std::optional<QString>& connectionID() const { return m_connectionID; }
    const std::shared_ptr<RemoteTelephonyService>& remoteService() const { return m_remoteService; }
    std::int32_t callState() const { return m_callState; }
    const std::optional<QString>& partyName() const { return m_partyName; }
    const std::optional<QString>& serviceNumber() const { return m_serviceNumber; }
    // The local user can pick this call up through an own connection.
    bool canDivert() const { return m_canDivert; }
    void setCanDivert(bool canDivert) { m_canDivert = canDivert; }

private:
    QString m_uniqueClientID;
    std::optional<QString> m_connectionID;
    std::shared_ptr<RemoteTelephonyService> m_remoteService;
    std::int32_t m_callState = RemoteCallStateIdle;
    std::optional<QString> m_partyName;
    std::optional<QString> m_serviceNumber;
    bool m_canDivert = false;
};
