/*
 * Answers whether a connection is connecting or connected purely by the class of its current state
 * object, with no flag stored. The base class answers no to both, and the registrations at the end
 * let states be created by class name.
 */
#include "QKTelephony/QKTelephonyConnectionState.h"

#include "core/class_registry.h"

QKTelephonyConnectionState::QKTelephonyConnectionState() = default;
QKTelephonyConnectionState::~QKTelephonyConnectionState() = default;

void QKTelephonyConnectionState::setTelephonyConnection(QKTelephonyConnection* connection)
{
    m_telephonyConnection = connection;
}

bool QKTelephonyConnectionState::isConnecting() const
{
    // A derived state that overrides neither question counts as neither connecting nor connected.
    return false;
}

bool QKTelephonyConnectionState::isConnected() const
{
    return false;
}

bool QKTelephonyConnectionStateIdle::isConnecting() const
{
    return false;
}

bool QKTelephonyConnectionStateIdle::isConnected() const
{
    return false;
}

bool QKTelephonyConnectionStateConnecting::isConnecting() const
{
    return true;
}

bool QKTelephonyConnectionStateConnecting::isConnected() const
{
    return false;
}

bool QKTelephonyConnectionStateReady::isConnecting() const
{
    return false;
}

bool QKTelephonyConnectionStateReady::isConnected() const
{
    return true;
}

bool QKTelephonyConnectionStateFailed::isConnecting() const
{
    return false;
}

bool QKTelephonyConnectionStateFailed::isConnected() const
{
    return false;
}

// The registered names have to match the name constants in the header; rename a class in both
// places.
VELMOR_REGISTER_CLASS(QKTelephonyConnectionState);
VELMOR_REGISTER_CLASS(QKTelephonyConnectionStateIdle);
VELMOR_REGISTER_CLASS(QKTelephonyConnectionStateConnecting);
VELMOR_REGISTER_CLASS(QKTelephonyConnectionStateReady);
VELMOR_REGISTER_CLASS(QKTelephonyConnectionStateFailed);
