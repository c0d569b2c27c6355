// AppController: the call events of the connections, of which it is the delegate, handed
// to its call events.

#include "shell/AppController.h"

#include "shell/calls/CallEvents.h"

// Like the other handlers here, this passes the notification on unread and keeps nothing of it, so
// a change in how an event is treated belongs in m_callEvents. That object must exist before the
// first event arrives, since the pointer is used without a test.
void AppController::connectionReceivedError(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedError(notification);
}

void AppController::connectionLoginFailed(const velmor::Notification& notification)
{
    m_callEvents->connectionLoginFailed(notification);
}

// Takes the call's details one by one instead of a notification. Each device may be absent and is
// passed on that way; isQueued says which of its two meanings alertingOrQueuedDevice has.
void AppController::handleStartOfCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection,
                                                  const std::optional<QString>& alertingOrQueuedDevice,
                                                  const std::optional<QString>& callingDevice, const std::optional<QString>& calledDevice,
                                                  bool isQueued)
{
    m_callEvents->handleStartOfCallOnConnection(connection, alertingOrQueuedDevice, callingDevice, calledDevice, isQueued);
}

void AppController::connectionReceivedConnectionClearedEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedConnectionClearedEvent(notification);
}

void AppController::connectionReceivedDeliveredEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedDeliveredEvent(notification);
}

void AppController::connectionReceivedQueuedEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedQueuedEvent(notification);
}

void AppController::connectionReceivedDivertedEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedDivertedEvent(notification);
}

// Deliberately empty: an initiated event changes nothing here, while the originated event below is
// handed on.
void AppController::connectionReceivedInitiatedEvent(const velmor::Notification&) {}

void AppController::connectionReceivedEstablishedEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedEstablishedEvent(notification);
}

void AppController::connectionReceivedOriginatedEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedOriginatedEvent(notification);
}

void AppController::connectionReceivedTransferredEvent(const velmor::Notification& notification)
{
    m_callEvents->connectionReceivedTransferredEvent(notification);
}

void AppController::newPhoneNumberSearchResultsAreAvailable(const velmor::Notification& notification)
{
    m_callEvents->newPhoneNumberSearchResultsAreAvailable(notification);
}

// The result is returned by value, so the caller shares ownership of the contact.
std::shared_ptr<Contact> AppController::bonjourContactWithExtension(const std::optional<QString>& number)
{
    return m_callEvents->bonjourContactWithExtension(number);
}

// A reference passed straight through, not a copy: take a copy if the value must outlast a later
// call event.
const std::optional<QString>& AppController::lastCallersNumber() const
{
    return m_callEvents->lastCallersNumber();
}

// Returned by value, so a kept ID does not follow later calls.
std::int64_t AppController::currentCallID() const
{
    return m_callEvents->currentCallID();
}

// The reference is to the shared pointer itself; copying that pointer keeps the contact alive,
// holding the reference does not.
const std::shared_ptr<Contact>& AppController::lastCallingContact() const
{
    return m_callEvents->lastCallingContact();
}

const std::shared_ptr<Contact>& AppController::lastCalledContact() const
{
    return m_callEvents->lastCalledContact();
}
