#pragma once

// The call events of the connections, handed on by the application delegate, their
// delegate. Each event is decided by itself, from its devices, its connection and the
// settings; what lasts from one event to the next is kept here: the number of the latest
// inbound call, the latest call of each line (to which that line's caller card belongs),
// the last caller's number and the last calling and called contacts.
//
// It reaches the neighbours, the platform and the call scripts of the delegate, which
// outlive it, and logs its lines in the delegate's name. Main thread only.

#include "localusers/RemoteCallInfo.h"

#include "core/notification_center.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class CallScripts;
class Contact;
class QKTelephonyConnection;
struct ShellPlatform;
struct ShellServices;

namespace velmor {
class Object;
}

class CallEvents {
public:
    CallEvents(const velmor::Object* logAs, const ShellServices& services, const ShellPlatform& platform, CallScripts& scripts);
    CallEvents(const CallEvents&) = delete;
    CallEvents& operator=(const CallEvents&) = delete;

    void connectionReceivedError(const velmor::Notification& notification);
    void connectionLoginFailed(const velmor::Notification& notification);
    void handleStartOfCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection,
                                       const std::optional<QString>& alertingOrQueuedDevice, const std::optional<QString>& callingDevice,
                                       const std::optional<QString>& calledDevice, bool isQueued);
    void handleEndOfCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    void connectionReceivedConnectionClearedEvent(const velmor::Notification& notification);
    void connectionReceivedDeliveredEvent(const velmor::Notification& notification);
    void connectionReceivedDivertedEvent(const velmor::Notification& notification);
    void connectionReceivedEstablishedEvent(const velmor::Notification& notification);
    void connectionReceivedOriginatedEvent(const velmor::Notification& notification);
    void connectionReceivedQueuedEvent(const velmor::Notification& notification);
    void connectionReceivedTransferredEvent(const velmor::Notification& notification);
    // The contact search found the caller of a call: its card, unless a later call rings on
    // the same line now, and the script's contactFound handler.
    void newPhoneNumberSearchResultsAreAvailable(const velmor::Notification& notification);

    // The colleague with a line of exactly this number; null when there is none or the
    // look-up is switched off.
    std::shared_ptr<Contact> bonjourContactWithExtension(const std::optional<QString>& number) const;

    std::int64_t currentCallID() const { return m_currentCallID; }
    const std::optional<QString>& lastCallersNumber() const { return m_lastCallersNumber; }
    const std::shared_ptr<Contact>& lastCallingContact() const { return m_lastCallingContact; }
    const std::shared_ptr<Contact>& lastCalledContact() const { return m_lastCalledContact; }

private:
    void announceCallState(const std::shared_ptr<QKTelephonyConnection>& connection, RemoteCallState callState,
                           const QString& uniqueClientID, const std::optional<QString>& partyName);

    const velmor::Object* m_logAs;
    const ShellServices& m_services;
    const ShellPlatform& m_platform;
    CallScripts& m_scripts;
    std::int64_t m_currentCallID = 0;
    // The latest call of each line (connection number), to which that line's card belongs.
    std::map<QString, std::int64_t> m_latestCallIDOfLine;
    std::optional<QString> m_lastCallersNumber;
    std::shared_ptr<Contact> m_lastCallingContact;
    std::shared_ptr<Contact> m_lastCalledContact;
};
