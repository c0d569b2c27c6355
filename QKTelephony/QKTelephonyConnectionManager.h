#pragma once

#include "QKTelephony/export.h"

// The connection manager as the telephony framework sees it (the application's
// implements it). Every operation is required.
class QKTELEPHONY_EXPORT QKTelephonyConnectionManager {
public:
    QKTelephonyConnectionManager() = default;
    QKTelephonyConnectionManager(const QKTelephonyConnectionManager&) = delete;
    QKTelephonyConnectionManager& operator=(const QKTelephonyConnectionManager&) = delete;
    virtual ~QKTelephonyConnectionManager();

    // A connection entered a state (also the one it was in already).
    virtual void updateConnectionsState() = 0;
    // Whether the system is awake; asked before a TCP connection connects.
    virtual bool systemIsAwake() = 0;
    // Called by the application delegate around system sleep.
    virtual void systemWillSleep() = 0;
    virtual void systemWokeUp() = 0;
};
