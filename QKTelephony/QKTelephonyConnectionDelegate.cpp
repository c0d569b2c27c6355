/*
 * Supplies the do-nothing bodies behind the delegate interface, so that a subclass overrides just
 * the events it cares about. A connection picks one of these operations by member pointer for each
 * event and calls it on its delegate; the call is still virtual, so an override runs when there is
 * one and the empty body otherwise. None of them keeps state or depends on another having run.
 */
#include "QKTelephony/QKTelephonyConnectionDelegate.h"

QKTelephonyConnectionDelegate::~QKTelephonyConnectionDelegate() = default;

void QKTelephonyConnectionDelegate::connectionCallStateChanged(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionDidClose(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedError(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionLoginFailed(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionDidLogin(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedConnectionClearedEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedDeliveredEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedDivertedEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedEstablishedEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedInitiatedEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedOriginatedEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedQueuedEvent(const velmor::Notification&) {}
void QKTelephonyConnectionDelegate::connectionReceivedTransferredEvent(const velmor::Notification&) {}
