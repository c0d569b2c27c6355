#pragma once

#include "QKTelephony/export.h"

#include "core/object.h"

#include <QLatin1StringView>

class QKTelephonyConnection;

// The class names of the four states, as setConnectionStateToStateWithName() takes them.
inline constexpr QLatin1StringView QKTelephonyConnectionStateIdleName{"QKTelephonyConnectionStateIdle"};
inline constexpr QLatin1StringView QKTelephonyConnectionStateConnectingName{"QKTelephonyConnectionStateConnecting"};
inline constexpr QLatin1StringView QKTelephonyConnectionStateReadyName{"QKTelephonyConnectionStateReady"};
inline constexpr QLatin1StringView QKTelephonyConnectionStateFailedName{"QKTelephonyConnectionStateFailed"};

// A connection's state, as one object per state class. A connection creates its state
// objects by class name, once each, and owns them; a state refers back to its
// connection without keeping it alive. Plug-ins may add state classes derived from
// QKTelephonyConnectionState, registered by name with VELMOR_REGISTER_CLASS.
class QKTELEPHONY_EXPORT QKTelephonyConnectionState : public velmor::Object {
public:
    QKTelephonyConnectionState();
    ~QKTelephonyConnectionState() override;

    virtual void setTelephonyConnection(QKTelephonyConnection* connection);
    virtual bool isConnecting() const;
    virtual bool isConnected() const;

    QKTelephonyConnection* telephonyConnection() const { return m_telephonyConnection; }

protected:
    QKTelephonyConnection* m_telephonyConnection = nullptr; // the owner
};

// Not connected: the state at creation and after a disconnect.
class QKTELEPHONY_EXPORT QKTelephonyConnectionStateIdle : public QKTelephonyConnectionState {
public:
    bool isConnecting() const override;
    bool isConnected() const override;
};

// A connect is under way.
class QKTELEPHONY_EXPORT QKTelephonyConnectionStateConnecting : public QKTelephonyConnectionState {
public:
    bool isConnecting() const override;
    bool isConnected() const override;
};

// Connected.
class QKTELEPHONY_EXPORT QKTelephonyConnectionStateReady : public QKTelephonyConnectionState {
public:
    bool isConnecting() const override;
    bool isConnected() const override;
};

// The last connect failed.
class QKTELEPHONY_EXPORT QKTelephonyConnectionStateFailed : public QKTelephonyConnectionState {
public:
    bool isConnecting() const override;
    bool isConnected() const override;
};
