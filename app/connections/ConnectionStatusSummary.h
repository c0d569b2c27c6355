#pragma once

// The status summary of all connections: one line per connection, "<name>: <state>",
// grouped in the order connected, connecting, not connected (or lacking settings),
// inactive, with an empty line between groups; and whether any active connection is
// connected. The state texts are the main bundle's localized texts.

#include "connections/export.h"

#include <QList>
#include <QString>

#include <memory>

class QKTelephonyConnection;

struct ConnectionStatusSummary {
    bool anyConnected = false;
    QString text;
};

// Built from scratch from the connections' current states, in list order.
VELMOR_CONNECTIONS_EXPORT ConnectionStatusSummary summarizeConnections(const QList<std::shared_ptr<QKTelephonyConnection>>& connections);
