/*
 * Fills and prints the record of one line's call state. Both factories make an empty object and
 * pass it through a short initialiser to the single full one, which sets every field. The two
 * paths differ in how the line is named: a colleague's line brings a line record, an own line a
 * connection identifier. An object must be initialised before use, because the default constructor
 * leaves it idle and without a name for its line.
 */
#include "localusers/RemoteCallInfo.h"

#include "core/format.h"

using namespace Qt::Literals::StringLiterals;

// The one place where fields are set, and the only virtual initialiser, so an override in a
// subclass is reached from both short forms as well.
bool RemoteCallInfo::initWithUniqueClientIDRemoteServiceConnectionIDCallStatePartyNameServiceNumber(
    const QString& uniqueClientID, std::shared_ptr<RemoteTelephonyService> remoteService, const std::optional<QString>& connectionID,
    std::int32_t callState, const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber)
{
    m_uniqueClientID = uniqueClientID;
    m_remoteService = std::move(remoteService);
    // Tests the member because the parameter was moved from on the line above and is now null. If
    // both a record and an identifier are passed, the record wins and the identifier is dropped.
    m_connectionID = m_remoteService ? std::nullopt : connectionID;
    m_callState = callState;
    m_partyName = partyName;
    m_serviceNumber = serviceNumber;
    // Starts as false for every line; contactFromUserInfo sets it afterwards, once it has looked
    // for an own connection that can pick up.
    m_canDivert = false;
    return true;
}

bool RemoteCallInfo::initWithUniqueClientIDRemoteServiceCallStatePartyNameServiceNumber(
    const QString& uniqueClientID, std::shared_ptr<RemoteTelephonyService> remoteService, std::int32_t callState,
    const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber)
{
    return initWithUniqueClientIDRemoteServiceConnectionIDCallStatePartyNameServiceNumber(
        uniqueClientID, std::move(remoteService), std::nullopt, callState, partyName, serviceNumber);
}

bool RemoteCallInfo::initWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(const QString& uniqueClientID,
                                                                                       const std::optional<QString>& connectionID,
                                                                                       std::int32_t callState,
                                                                                       const std::optional<QString>& partyName,
                                                                                       const std::optional<QString>& serviceNumber)
{
    // The null line record is what makes the full initialiser keep the connection identifier.
    return initWithUniqueClientIDRemoteServiceConnectionIDCallStatePartyNameServiceNumber(uniqueClientID, nullptr, connectionID, callState,
                                                                                          partyName, serviceNumber);
}

std::shared_ptr<RemoteCallInfo> RemoteCallInfo::remoteCallInfoWithUniqueClientIDRemoteServiceCallStatePartyNameServiceNumber(
    const QString& uniqueClientID, std::shared_ptr<RemoteTelephonyService> remoteService, std::int32_t callState,
    const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber)
{
    auto info = std::make_shared<RemoteCallInfo>();
    // The result is not checked, since the initialiser here returns true in every case.
    info->initWithUniqueClientIDRemoteServiceCallStatePartyNameServiceNumber(uniqueClientID, std::move(remoteService), callState, partyName,
                                                                             serviceNumber);
    return info;
}

std::shared_ptr<RemoteCallInfo> RemoteCallInfo::remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
    const QString& uniqueClientID, const std::optional<QString>& connectionID, std::int32_t callState,
    const std::optional<QString>& partyName, const std::optional<QString>& serviceNumber)
{
    auto info = std::make_shared<RemoteCallInfo>();
    info->initWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(uniqueClientID, connectionID, callState, partyName,
                                                                            serviceNumber);
    return info;
}

QString RemoteCallInfo::logWordForCallState(std::int32_t callState)
{
    // The state is a plain integer, so values outside the enumeration can get here; they read
    // "unknown", as does RemoteCallStateFailed (5).
    switch (callState) {
    case RemoteCallStateIdle: return u"idle"_s;
    case RemoteCallStateRingin: return u"ringin"_s;
    case RemoteCallStateRingout: return u"ringout"_s;
    case RemoteCallStateBusy: return u"busy"_s;
    case RemoteCallStateConnected: return u"connected"_s;
    default: return u"unknown"_s;
    }
}

QString RemoteCallInfo::description() const
{
    // The arguments must stay in the order of the placeholders. The text includes the party name,
    // so it puts call details into any log it is written to.
    return velmor::format(u"{ (RemoteCallInfo*) %p: ucid=\"%@\", remoteService=%@, connectionId=%@, state=%@, partyname=\"%@\", "
                          u"serviceNum=\"%@\", canDivert=%@ }",
                          static_cast<const void*>(this), m_uniqueClientID, static_cast<const velmor::Object*>(m_remoteService.get()),
                          m_connectionID, logWordForCallState(m_callState), m_partyName, m_serviceNumber, m_canDivert ? u"YES"_s : u"NO"_s);
}
