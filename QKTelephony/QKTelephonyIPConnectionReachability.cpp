// The reachability monitoring of TCP connections: the process-wide registry of watched
// connections, the set-up at creation, the record of connect attempts, the callback and
// the end of monitoring.

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyIPConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"

#include "system/reachability.h"

#include <QMap>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

struct ReachabilityEntry {
    // A strong reference: the registry keeps the connection alive, so taking out an entry can
    // destroy the connection. Code that removes entries has to allow for that.
    std::shared_ptr<QKTelephonyIPConnection> connection;
    std::shared_ptr<velmor::ReachabilityTarget> target;
    bool hasTriedToConnectAtLeastOnce = false; // absent until the first attempt
};

using Registry = QMap<QString, ReachabilityEntry>;

// s_allIPConnections: connection name -> entry. Created by the first IP connection that
// is initialised. An entry is replaced by a later connection of the same name or removed
// with its connection; otherwise it keeps its connection until the process ends. Touched
// on the connections' thread only.
Registry*& registryPointer()
{
    static Registry* s_allIPConnections = nullptr;
    return s_allIPConnections;
}

// Creates the map on first use, whereas registryPointer() only looks. Methods that have nothing to
// do without a registry use the pointer and so do not create one.
Registry& registry()
{
    Registry*& pointer = registryPointer();
    if (!pointer)
        pointer = new Registry(); // lives until the process ends
    return *pointer;
}

// The registry as the log shows it.
velmor::Value registryDescription(const Registry& entries)
{
    // Built as dictionaries so that the log can print the whole registry as one value. The attempt
    // flag is shown only when set, so its absence in the log means that no attempt was recorded.
    velmor::Dictionary described;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        velmor::Dictionary entry{{u"connection"_s, it->connection ? it->connection->description() : u"(null)"_s},
                                 {u"target"_s, it->target ? it->target->description() : u"(null)"_s}};
        if (it->hasTriedToConnectAtLeastOnce)
            entry.insert(u"hasTriedToConnectAtLeastOnce"_s, true);
        described.insert(it.key(), entry);
    }
    return velmor::Value(described);
}

} // namespace

void QKTelephonyIPConnection::resetReachabilityRegistryForTesting()
{
    // The swap empties the registry in one step while the entries stay alive in the local map; the
    // map itself is kept for the next use.
    Registry old;
    if (Registry* entries = registryPointer())
        old.swap(*entries);
    // `old` goes last, so the connections it held are destroyed with the registry empty.
}

// Creates a target for the configured host, gives it the callback, schedules it on the current
// thread and only then registers the connection. A failure at any of these steps is logged with
// its number (1 to 3) and leaves the connection unregistered, so ReachabilityCallback() will not
// reconnect it.
void QKTelephonyIPConnection::setUpReachabilityMonitoring()
{
    // Called for its side effect: the registry exists afterwards even when no host is configured
    // and the method returns early.
    registry();
    const std::optional<QString> connectionName = name();
    const auto always = [this] { return QKLog::logSelf(this, "setUpReachabilityMonitoring").logAlways(true); };

    const velmor::MutableDictionary::Ptr settings = configuration();
    const std::optional<QString> host = settings ? settings->value(keyOfHostUsedForReachabilityMonitoring()).stringValue() : std::nullopt;
    if (!host || host->isEmpty()) {
        always().logWithFormat(u"(%@) host name or IP address not configured, will not monitor connection"_s, connectionName);
        return;
    }
    // Empty while no shared pointer owns the object, for instance during its constructor. No
    // target is created then, and the set-up ends as failure 1.
    const std::shared_ptr<QKTelephonyIPConnection> self = std::static_pointer_cast<QKTelephonyIPConnection>(weak_from_this().lock());
    const std::shared_ptr<velmor::ReachabilityService> service = velmor::ReachabilityService::shared();
    std::shared_ptr<velmor::ReachabilityTarget> target = self && service ? service->createTargetWithName(*host) : nullptr;
    const auto failed = [&](int step) {
        always().logWithFormat(u"(%@) cannot set up connection monitoring (%d), err: %i, err string: %s"_s, connectionName, step,
                               service ? service->lastError() : 0, service ? service->lastErrorString() : QString());
    };
    if (!target) {
        failed(1);
        return;
    }
    // The target does not hold the connection: the connection ends the monitoring before it goes.
    QKTelephonyIPConnection* const context = this;
    if (!target->setCallback(
            [context](velmor::ReachabilityTarget& reporting, std::uint32_t flags) { ReachabilityCallback(&reporting, flags, context); })) {
        failed(2);
        return;
    }
    if (!target->scheduleWithCurrentThread()) {
        failed(3);
        // m_reachabilityTarget is not set yet, so stopReachabilityMonitoring() could not clean up
        // this target. The callback holds a bare pointer to the connection and has to be taken out
        // here.
        target->setCallback({});
        return;
    }
    QKLog::traceSelf(this, "setUpReachabilityMonitoring", TraceTelephonyConnections)
        .logUsingFormat(u"set up connection monitoring for %@, target = %@"_s, connectionName, target);
    // Must come before the key is read below, so that a nameless connection is registered under
    // its plug-in's name. Without a plug-in the key is the empty text.
    if (!connectionName && plugin())
        setName(plugin()->pluginName());
    m_reachabilityTarget = target;

    const QString key = name().value_or(QString());
    Registry& entries = registry();
    // Taking the old entry out first delays the end of an earlier connection of the same name
    // until the new entry is in place; were it destroyed during the insertion, its clean-up could
    // change the map at the same time.
    const ReachabilityEntry replaced = entries.take(key); // goes when this function ends
    entries.insert(key, ReachabilityEntry{self, target});
}

// Ends the notifications before the target is let go, and clears the callback because it holds a
// bare pointer to this connection. A second call finds no target and does nothing.
void QKTelephonyIPConnection::stopReachabilityMonitoring()
{
    if (!m_reachabilityTarget)
        return;
    m_reachabilityTarget->unschedule();
    m_reachabilityTarget->setCallback({});
    m_reachabilityTarget.reset();
}

// Stops the target first, so no callback can arrive for a connection that is no longer registered,
// then removes each entry that holds this connection.
void QKTelephonyIPConnection::endReachabilityMonitoring()
{
    // The registry may hold the last reference: this must outlive the removal.
    const std::shared_ptr<QKTelephonyConnection> keepAlive = weak_from_this().lock();
    stopReachabilityMonitoring();
    Registry* entries = registryPointer();
    if (!entries)
        return;
    // Looked up by identity, not by name: the connection may have been renamed since it
    // was registered.
    entries->removeIf([this](const std::pair<const QString&, ReachabilityEntry&>& entry) { return entry.second.connection.get() == this; });
}

// Called by beginConnectAttempt() for each attempt, whatever comes of it. Without an entry, as
// when no host is configured, nothing is recorded.
void QKTelephonyIPConnection::recordConnectionAttemptForNetworkReachability()
{
    Registry* entries = registryPointer();
    if (!entries)
        return;
    const auto entry = entries->find(name().value_or(QString()));
    if (entry != entries->end())
        entry->hasTriedToConnectAtLeastOnce = true;
}

// Brings the connection in line with the network. With the host reachable, an active connection
// that is neither connected nor connecting is connected; with the host out of reach, an existing
// link or attempt is ended. Connections that were never tried are left alone, so monitoring does
// not make the first connect by itself, and nothing is done while the system sleeps.
void ReachabilityCallback(velmor::ReachabilityTarget* target, std::uint32_t flags, QKTelephonyIPConnection* connection)
{
    const auto anyKey = [] { return QKLog::logFunctionName("ReachabilityCallback").logAlways(true).forAnyTraceKey(); };
    const auto always = [] { return QKLog::logFunctionName("ReachabilityCallback").logAlways(true); };
    const auto targetAddress = reinterpret_cast<std::uintptr_t>(target);
    if (!connection) {
        anyKey().logUsingFormat(u"No info pointer, ignoring! (target: 0x%08x, flags: 0x%04x)"_s, targetAddress, flags);
        return;
    }
    // Connecting or disconnecting below can make others drop their references; this one keeps the
    // connection valid until the function returns.
    const auto keepAlive = connection->weak_from_this().lock();
    anyKey().logUsingFormat(u"target: 0x%08x, flags: 0x%04x, connection: %@"_s, targetAddress, flags, connection);

    Registry& entries = registry();
    const auto entry = entries.constFind(connection->name().value_or(QString()));
    if (entry == entries.cend()) {
        always().logWithFormat(u"connection '%@' is not in s_allIPConnections!"_s, connection);
        always().logWithFormat(u"s_allIPConnections: %p"_s, static_cast<const void*>(&entries));
        const velmor::Value contents = registryDescription(entries);
        always().logWithFormat(u"s_allIPConnections: %@"_s, contents);
        return;
    }
    if (!entry->hasTriedToConnectAtLeastOnce) {
        always().logWithFormat(u"connection '%@' has not been connected before, will not reconnect"_s, connection);
        return;
    }

    // Read once, so that the state in the log is the one the decision below is based on.
    const bool active = connection->isActive();
    const bool connected = connection->isConnected();
    const bool connecting = connection->isConnecting();
    const std::shared_ptr<QKTelephonyApplicationDelegate> applicationDelegate = QKTelephonyApplicationDelegate::applicationDelegate();
    // Stays empty when there is no application delegate. An unknown sleep state is left out of the
    // log line and treated below as awake.
    const std::optional<bool> sleeping = applicationDelegate ? applicationDelegate->isSleeping() : std::nullopt;
    const bool reachable = (flags & velmor::ReachabilityFlagReachable) != 0;
    // The flag says that a connection must first be set up, so a clear bit means the route is
    // ready. Reachable with this bit set therefore takes the path for an unreachable host.
    const bool established = (flags & velmor::ReachabilityFlagConnectionRequired) == 0;

    const auto trace = [] { return QKLog::logFunctionName("ReachabilityCallback").logAlways(true).forTraceKey(TraceTelephonyConnections); };
    const QString no = u"not "_s;
    const QString none = u""_s; // an empty text, not a null one
    const QString sleepText = !sleeping ? none : *sleeping ? u"; system is sleeping"_s : u"; system is not sleeping"_s;
    trace().logUsingFormat(u"connection: %@ is %@reachable, is %@established, is %@connecting, is %@connected, is %@active%@"_s, connection,
                           reachable ? none : no, established ? none : no, connecting ? none : no, connected ? none : no,
                           active ? none : u"in"_s, sleepText);

    if (sleeping.value_or(false))
        return;
    if (reachable && established) {
        if (active && !connected && !connecting) {
            trace().logUsingFormat(u"connection: %@ will be connected"_s, connection);
            connection->connectTelephonyConnection();
        }
        return;
    }
    // There is neither a link nor an attempt to end.
    if (!connected && !connecting)
        return;
    if (active) {
        trace().logUsingFormat(u"connection: %@ will be disconnected"_s, connection);
        connection->disconnect();
    } else {
        // For an inactive connection disconnect() is not called; only the recorded state goes back
        // to idle and the call state to 0.
        trace().logUsingFormat(u"connection: %@ is not connected"_s, connection);
        connection->setConnectionStateToStateWithName(QString(QKTelephonyConnectionStateIdleName));
        connection->setCallState(0);
    }
}
