#pragma once

// Where the connection manager reports connect successes, failures and closed links: the
// arbiter of the floating windows, which shows them on the connection-status panel. The
// windows lie above this layer; the application installs its arbiter on the manager
// (QKConnectionManager::setArbiter).
//
// The manager reports a failure or a closure once per failure streak (between two
// successful connects) and every success. All calls arrive on the main thread.

#include "connections/export.h"

#include <memory>

class QKTelephonyConnection;

class VELMOR_CONNECTIONS_EXPORT ConnectionStatusArbiter {
public:
    ConnectionStatusArbiter() = default;
    ConnectionStatusArbiter(const ConnectionStatusArbiter&) = delete;
    ConnectionStatusArbiter& operator=(const ConnectionStatusArbiter&) = delete;
    virtual ~ConnectionStatusArbiter() = default;

    // The connection is connected: its state is shown as connected and a pending failure
    // notice is dropped.
    virtual void connectionSucceeded(const std::shared_ptr<QKTelephonyConnection>& connection) = 0;
    // A connect attempt failed; shown after the arbiter's grace time unless a success
    // comes first.
    virtual void connectionFailed(const std::shared_ptr<QKTelephonyConnection>& connection) = 0;
    // The link closed; shown like a failure.
    virtual void connectionClosed(const std::shared_ptr<QKTelephonyConnection>& connection) = 0;
};
