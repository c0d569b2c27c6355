// The connection manager's side of the connections' reports: the status summary after
// every state change, the handlers of connect successes, failures and closed links, and
// system sleep and wake.

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "connections/trace_keys.h"

#include "connections/ConnectionStatusArbiter.h"
#include "connections/ConnectionStatusDelegate.h"
#include "connections/ConnectionStatusSummary.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

const QString kHasReportedConnectionError = u"hasReportedConnectionError"_s;

// The connection's failure-report entry, made when it is missing.
velmor::MutableDictionary& failureReportEntry(QHash<QString, velmor::MutableDictionary::Ptr>& entries,
                                              const QKTelephonyConnection& connection)
{
    // Connections without an ID share one entry, since they all look up the same empty key.
    velmor::MutableDictionary::Ptr& entry = entries[connection.connectionID().value_or(QString())];
    // operator[] has just inserted a null pointer for an unknown ID, so it must be filled before
    // the dereference below. A new entry starts at false: the first failure of a connection is
    // always news.
    if (!entry)
        entry = velmor::MutableDictionary::create({{kHasReportedConnectionError, false}});
    return *entry;
}

} // namespace

void QKConnectionManager::updateConnectionsState()
{
    QKLog::traceSelf(this, "updateConnectionsState", TraceStatus).logUsingFormat(QString());

    // The summary is computed afresh from the whole list, not adjusted by the one change, so
    // calling this too often does no harm.
    const ConnectionStatusSummary summary = summarizeConnections(m_connectionList->connections());
    const std::shared_ptr<QKTelephonyApplicationDelegate> application = QKTelephonyApplicationDelegate::applicationDelegate();
    // An application delegate that is missing or does not implement ConnectionStatusDelegate gives
    // a null pointer here, and the summary is then dropped.
    if (auto* delegate = dynamic_cast<ConnectionStatusDelegate*>(application.get()))
        delegate->setActiveConnectionsAreConnected(summary.anyConnected, summary.text);
}

QList<std::shared_ptr<QKTelephonyConnection>> QKConnectionManager::activeConnectionsWithMissingMandatorySettings() const
{
    QList<std::shared_ptr<QKTelephonyConnection>> lacking;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : m_connectionList->connections()) {
        // Inactive connections may be incomplete. A connection that returns no list at all counts
        // as lacking nothing.
        if (connection->isActive() && !connection->missingMandatoryConnectionSettings().value_or(QStringList()).isEmpty())
            lacking.append(connection);
    }
    return lacking;
}

bool QKConnectionManager::systemIsAwake()
{
    return m_systemIsAwake;
}

void QKConnectionManager::systemWillSleep()
{
    // The flag changes before the connections are told, so that code they run meanwhile already
    // gets false from systemIsAwake().
    m_systemIsAwake = false;
    // The loop walks its own copy of the list, which keeps it valid if a connection's reaction
    // changes the manager's list.
    const ConnectionList::Connections connections = m_connectionList->connections();
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        if (connection->isActive())
            connection->systemWillSleep();
    }
}

void QKConnectionManager::systemWokeUp()
{
    // Set first for the same reason as in systemWillSleep(): a connection that reacts at once must
    // find the system awake.
    m_systemIsAwake = true;
    const ConnectionList::Connections connections = m_connectionList->connections();
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        if (connection->isActive())
            connection->systemWokeUp();
    }
}

// Compares addresses only and never looks into the object. The returned shared pointer keeps the
// connection alive for the rest of the handler, even if it leaves the list meanwhile. Null means
// that the report is to be ignored.
std::shared_ptr<QKTelephonyConnection> QKConnectionManager::listedConnection(const velmor::Object* object) const
{
    for (const std::shared_ptr<QKTelephonyConnection>& connection : m_connectionList->connections()) {
        if (connection.get() == object)
            return connection;
    }
    return nullptr;
}

void QKConnectionManager::clearConnectionErrorReported(const QKTelephonyConnection& connection)
{
    failureReportEntry(m_connectionDicts1, connection).setValue(kHasReportedConnectionError, false);
}

// True for the first failure since the last success only. Failed, failed, closed gives true,
// false, false; after clearConnectionErrorReported() the next failure gives true again.
bool QKConnectionManager::markConnectionErrorReported(const QKTelephonyConnection& connection)
{
    velmor::MutableDictionary& entry = failureReportEntry(m_connectionDicts1, connection);
    if (entry.boolForKey(kHasReportedConnectionError))
        return false;
    entry.setValue(kHasReportedConnectionError, true);
    return true;
}

// Reports come from listed connections only: a removed connection that something else
// still holds must not reach the status panel.

void QKConnectionManager::connectSucceeded(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = listedConnection(notification.object);
    if (!connection)
        return;
    QKLog::traceSelf(this, "connectSucceeded", TraceTelephonyConnections).logUsingFormat(u"Connection %@ is connected"_s, connection);

    // Cleared before the session is started, so that a failure reported during startSession()
    // counts as new and its mark is not wiped afterwards.
    clearConnectionErrorReported(*connection);

    // The order of the conditions matters: monitoring begins only if a session was wanted and
    // startSession() returned true.
    if (connection->shouldAutoStartSession() && connection->startSession() && connection->shouldAutoMonitorStart())
        connection->monitorStart();

    updateConnectionsState();
    if (m_arbiter)
        m_arbiter->connectionSucceeded(connection);
}

void QKConnectionManager::connectFailed(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = listedConnection(notification.object);
    if (!connection)
        return;
    QKLog::logSelf(this, "connectFailed").logAlways(true).logWithFormat(u"Connection %@ failed to connect"_s, connection);
    // The summary follows every failure, including repeated ones; only the arbiter's report below
    // is limited to the first.
    updateConnectionsState();
    // The mark comes first in the condition, so it is set even when there is no arbiter.
    if (markConnectionErrorReported(*connection) && m_arbiter)
        m_arbiter->connectionFailed(connection);
}

void QKConnectionManager::connectionClosed(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = listedConnection(notification.object);
    if (!connection)
        return;
    QKLog::traceSelf(this, "connectionClosed", TraceTelephonyConnections).logUsingFormat(u"Connection %@ was closed"_s, connection);
    updateConnectionsState();
    // Shares its mark with connectFailed(): a link that closes after a reported failure, or the
    // reverse, reaches the arbiter once.
    if (markConnectionErrorReported(*connection) && m_arbiter)
        m_arbiter->connectionClosed(connection);
}
