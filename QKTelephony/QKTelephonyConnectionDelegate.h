#pragma once

#include "QKTelephony/export.h"

#include "core/notification_center.h"

// What a connection reports to its delegate (in the application, the application
// delegate). Each operation takes the notification that the connection posts right after
// the call returns, so the delegate sees every event before any observer does.
//
// Every operation is optional: the defaults do nothing, which is what a delegate that
// does not implement the operation gets. An exception thrown here leaves the event
// operation, and its notification is not posted.
class QKTELEPHONY_EXPORT QKTelephonyConnectionDelegate {
public:
    QKTelephonyConnectionDelegate() = default;
    QKTelephonyConnectionDelegate(const QKTelephonyConnectionDelegate&) = delete;
    QKTelephonyConnectionDelegate& operator=(const QKTelephonyConnectionDelegate&) = delete;
    virtual ~QKTelephonyConnectionDelegate();

    virtual void connectionCallStateChanged(const velmor::Notification& notification);
    virtual void connectionDidClose(const velmor::Notification& notification);
    virtual void connectionReceivedError(const velmor::Notification& notification);
    virtual void connectionLoginFailed(const velmor::Notification& notification);
    virtual void connectionDidLogin(const velmor::Notification& notification);
    virtual void connectionReceivedConnectionClearedEvent(const velmor::Notification& notification);
    virtual void connectionReceivedDeliveredEvent(const velmor::Notification& notification);
    virtual void connectionReceivedDivertedEvent(const velmor::Notification& notification);
    virtual void connectionReceivedEstablishedEvent(const velmor::Notification& notification);
    virtual void connectionReceivedInitiatedEvent(const velmor::Notification& notification);
    virtual void connectionReceivedOriginatedEvent(const velmor::Notification& notification);
    virtual void connectionReceivedQueuedEvent(const velmor::Notification& notification);
    virtual void connectionReceivedTransferredEvent(const velmor::Notification& notification);
};
