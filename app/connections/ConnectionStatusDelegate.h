#pragma once

// What the connection manager hands the application delegate beyond the telephony
// framework's interfaces: the status summary of all connections. The application
// delegate (installed with QKTelephonyApplicationDelegate::setApplicationDelegate) takes
// part by deriving from this class as well; a delegate that does not is not told.

#include "connections/export.h"

#include <QString>

class VELMOR_CONNECTIONS_EXPORT ConnectionStatusDelegate {
public:
    ConnectionStatusDelegate() = default;
    ConnectionStatusDelegate(const ConnectionStatusDelegate&) = delete;
    ConnectionStatusDelegate& operator=(const ConnectionStatusDelegate&) = delete;
    virtual ~ConnectionStatusDelegate() = default;

    // After every change of a connection's state: whether at least one active connection
    // is connected, and the text with one line per connection, grouped by state. Main
    // thread.
    virtual void setActiveConnectionsAreConnected(bool connected, const QString& description) = 0;
};
