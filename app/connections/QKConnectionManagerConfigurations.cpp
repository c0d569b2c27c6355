// The connection manager's choice of the default connection and its operations on the
// set of connections as a whole: building the stored connections, applying edited
// settings, storing, removing and disconnecting all.

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "connections/PreferencesManager.h"
#include "connections/settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyIPConnection.h"
#include "QKTelephony/QKVelmorPlugin.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"
#include "foundation/secret_masking.h"

#include "core/exception.h"
#include "core/notification_center.h"
#include "core/user_defaults.h"

#include <cxxabi.h>

#include <atomic>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// Set once per process, the first time the `DefaultConnection` setting names a connection
// that can connect.
std::atomic<bool> s_defaultConnectionArgumentApplied{false};

// Writes a trace line under the connection topic. The caller passes the method name, so helpers
// such as defaultConnectionFromArgument() can log as part of "defaultConnection".
template <class... A>
void trace(const QKConnectionManager* manager, const char* method, const QString& format, const A&... args)
{
    QKLog::traceSelf(manager, method, TraceTelephonyConnections).logUsingFormat(format, args...);
}

} // namespace

void QKConnectionManager::resetDefaultConnectionArgumentForTesting()
{
    s_defaultConnectionArgumentApplied = false;
}

// First stage of defaultConnection(): a string in the `DefaultConnection` setting outranks the
// stored flags until it has been applied once. Null means "no decision here", and the caller goes
// on to choose by flags. Since the applied mark is set only on success, a name that matches
// nothing yet, or whose connection cannot connect yet, is tried again at the next request.
std::shared_ptr<QKTelephonyConnection> QKConnectionManager::defaultConnectionFromArgument()
{
    const char* const method = "defaultConnection";
    const velmor::Value argument = velmor::UserDefaults::standard().objectForKey(DefaultConnection);
    if (s_defaultConnectionArgumentApplied || !argument.isString())
        return nullptr;

    const QString wanted = argument.string();
    const ConnectionList::Connections connections = m_connectionList->connections();
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        // name() is optional, and an empty optional differs from every string, so a connection
        // without a name never matches, even if the wanted text is empty.
        if (connection->name() != wanted)
            continue;
        if (!connection->canConnect()) {
            // The search ends at the first connection with the wanted name, even if a later one
            // shares it. No flag has been touched at this point, so the ordinary choice starts
            // from the stored state.
            trace(this, method, u"connection %@ matches command line parameter but is invalid"_s, connection);
            break;
        }
        trace(this, method, u"connection %@ matches command line parameter and is valid"_s, connection);
        // From here on the setting is ignored for the rest of the process, so the choice has to
        // live on in the connections. Clearing every flag first leaves exactly one default, and
        // the connection is also made active because the flag pass in defaultConnection() accepts
        // only active ones. Without that, the next request would take its flag away again.
        s_defaultConnectionArgumentApplied = true;
        for (const std::shared_ptr<QKTelephonyConnection>& other : connections)
            other->setIsDefault(false);
        trace(this, method, u"setting %@ due to command line parameter"_s, connection);
        connection->setIsActive(true);
        connection->setIsDefault(true);
        trace(this, method, u"returning %@"_s, connection);
        return connection;
    }
    trace(this, method, u"Did not find valid connection with name \"%@\" to set as default connection."_s, wanted);
    return nullptr;
}

// Not a plain getter: each call may change `isDefault` flags. Example with A, B and C all flagged,
// where A is inactive while B and C are active and able to connect: A loses its flag, B is chosen,
// and C loses its flag because B already holds the role. If no flagged connection qualifies, the
// second pass flags the first one in list order that is active and can connect.
std::shared_ptr<QKTelephonyConnection> QKConnectionManager::defaultConnection()
{
    const char* const method = "defaultConnection";
    const ConnectionList::Connections connections = m_connectionList->connections();
    if (connections.isEmpty()) {
        trace(this, method, u"no connections, returning %@"_s, nullptr);
        return nullptr;
    }

    if (std::shared_ptr<QKTelephonyConnection> chosen = defaultConnectionFromArgument())
        return chosen;

    std::shared_ptr<QKTelephonyConnection> chosen;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        if (!connection->isDefault())
            continue;
        // Tested before validity, so among several usable flagged connections the earliest in the
        // list wins.
        if (chosen) {
            const std::optional<QString> name = connection->name();
            const std::optional<QString> chosenName = chosen->name();
            trace(this, method, u"removing the default flag from %@ because %@ is already the default connection."_s, name, chosenName);
            connection->setIsDefault(false);
        } else if (connection->isActive() && connection->canConnect()) {
            trace(this, method, u"setting %@ (the first active and valid connection with default flag) as default connection"_s,
                  connection);
            chosen = connection;
        } else {
            trace(this, method, u"removing the default flag from %@ (because it is not valid)"_s, connection);
            connection->setIsDefault(false);
        }
    }
    if (chosen) {
        trace(this, method, u"returning %@"_s, chosen);
        return chosen;
    }

    trace(this, method,
          u"no configured, active and valid default connection found - looking for the first valid "
          u"and active connection"_s);
    // The loop runs on after a match so that every other connection ends up without the flag. If
    // none qualifies, all flags are off and the result is null.
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        if (!chosen && connection->isActive() && connection->canConnect()) {
            trace(this, method, u"setting %@ as default connection (the first valid and active connection)"_s, connection);
            connection->setIsDefault(true);
            chosen = connection;
        } else {
            connection->setIsDefault(false);
        }
    }
    trace(this, method, u"returning %@"_s, chosen);
    return chosen;
}

void QKConnectionManager::setDefaultConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    // Asking through defaultConnection() repairs the flags first, so at most one connection
    // carries the flag and clearing `current` is enough. If the requested connection already is
    // the default, nothing is posted.
    const std::shared_ptr<QKTelephonyConnection> current = defaultConnection();
    if (connection == current)
        return;
    if (current)
        current->setIsDefault(false);

    const char* const method = "setDefaultConnection";
    if (connection) {
        const QString description = connection->description();
        trace(this, method, u"Setting connection \"%@\" to be the default connection."_s, description);
        connection->setIsDefault(true);
    } else {
        trace(this, method, u"No connection will be the default connection."_s);
    }
    // Posting chooses again, so the new flag lasts only if the connection is active and can
    // connect. An inactive one loses the flag at once, and the notification names whichever
    // connection the fresh choice found.
    postDefaultConnectionChangedNotification();
}

void QKConnectionManager::postDefaultConnectionChangedNotification()
{
    postDefaultConnectionChanged(defaultConnection());
}

void QKConnectionManager::postDefaultConnectionChanged(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    velmor::Notification notification{kQKDefaultConnectionChangedNotification, this, {}, {}};
    // The key is left out when there is no default, which defaultConnectionIn() turns into null.
    if (connection)
        notification.userObjects.insert(u"defaultConnection"_s, connection);
    velmor::NotificationCenter::defaultCenter().post(notification);
}

std::shared_ptr<QKTelephonyConnection> QKConnectionManager::defaultConnectionIn(const velmor::Notification& notification)
{
    // A missing key, an expired weak reference and an object of another type all end as null, so
    // callers need a single check.
    return std::dynamic_pointer_cast<QKTelephonyConnection>(notification.userObjects.value(u"defaultConnection"_s).lock());
}

void QKConnectionManager::initiateConfiguredConnections()
{
    QKLog::traceSelf(this, "initiateConfiguredConnections", TraceTelephonyConnections).logUsingFormat(QString());

    velmor::Array descriptions;
    if (const std::shared_ptr<PreferencesManager> store = preferences())
        descriptions = store->connectionDescriptions();
    for (qsizetype i = 0; i < descriptions.size(); ++i) {
        const velmor::Value& description = descriptions.at(i);
        if (!description.isDictionary()) {
            // Kept in the store as it is: a later version, or a repaired file, may read it.
            const qsizetype position = i + 1;
            // The value is written to the log whole, so its secrets are masked beforehand. The
            // position counts from 1: the entry at index 0 is reported as 1.
            const velmor::Value masked = QKFoundation::maskedSecrets(description);
            QKLog::logSelf(this, "initiateConfiguredConnections")
                .logAlways(true)
                .logWithFormat(u"Stored connection description %ld is not a dictionary and builds no connection: %@"_s, position, masked);
            continue;
        }
        // A null result is ignored on purpose of the loop: a description that builds nothing does
        // not stop the ones after it.
        addConnectionForDescription(description.dictionary());
    }

    // The choice waits until all connections are listed, because it depends on list order and
    // flags. Saving follows it, since choosing may change `isDefault` and `isActive`. The
    // notification goes out even when there is no default.
    postDefaultConnectionChanged(defaultConnection());
    saveConnectionConfigurations();
}

// Replaces the stored configurations with those of the listed connections, in list order.
// Snapshots are handed over because the live dictionaries are mutable, and a connection without a
// configuration is left out.
void QKConnectionManager::saveConnectionConfigurations()
{
    velmor::Array configurations;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : m_connectionList->connections()) {
        if (const velmor::MutableDictionary::Ptr configuration = connection->configuration())
            configurations.append(configuration->snapshot());
    }
    if (const std::shared_ptr<PreferencesManager> store = preferences())
        store->setConnectionConfigurations(configurations);
}

// Works through the connections in list order. For each one it compares edited with live settings,
// closes the link if needed, settles the name, copies the edits over and then rebuilds. The
// comparisons must come before the copy, because afterwards both sides hold the same settings. An
// exception ends the whole pass: connections further down keep their old settings, and steps not
// yet reached, such as storing, do not happen.
void QKConnectionManager::adaptToChangedConfigurations()
{
    try {
        // Taken before any edit is applied, to be compared with the choice made at the end.
        const std::shared_ptr<QKTelephonyConnection> oldDefault = defaultConnection();
        velmor::Array configurations;

        const ConnectionList::Connections connections = m_connectionList->connections();
        for (qsizetype i = 0; i < connections.size(); ++i) {
            const std::shared_ptr<QKTelephonyConnection>& connection = connections.at(i);
            // A connection that the preferences window never showed has no edits.
            if (!connection->displayConfiguration())
                connection->updateDisplayConfiguration();
            const velmor::MutableDictionary::Ptr edited = connection->displayConfiguration();

            const bool shallBeActive = edited->value(QKTelephonyConnectionKey::isActive).boolValue();
            const bool justActivated = shallBeActive && !connection->isActive();

            const bool connected = connection->isConnected();
            const bool needsReconnect = connected && connection->needsReconnectForChangedConfiguration();
            if (connected && (needsReconnect || !shallBeActive)) {
                const QString description = connection->description();
                const int reconnect = needsReconnect ? 1 : 0;
                const int active = shallBeActive ? 1 : 0;
                QKLog::traceSelf(this, "adaptToChangedConfigurations", TraceTelephonyConnections)
                    .logUsingFormat(u"connection: %@ will be disconnected (needsReconnect=%d, shallBeActive=%d)"_s, description, reconnect,
                                    active);
                // Closed before the new settings are copied in, so the link ends under the
                // settings it was opened with.
                connection->disconnect();
            }
            // `connected` still holds the state from before the disconnect above. An active,
            // connected line whose edits need no reconnect gives false, so its link survives. An
            // active line without a link gives true, so applying the settings also retries it.
            const bool mustBuild = (shallBeActive && !connected) || justActivated || needsReconnect;

            QString name;
            if (const std::optional<QString> editedName = edited->stringForKey(QKTelephonyConnectionKey::name)) {
                name = *editedName;
            } else {
                const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
                name = plugin ? plugin->pluginName() : QString();
                edited->setValue(QKTelephonyConnectionKey::name, name);
            }
            // Only a holder earlier in the list forces a numbered name. If connection 0 is renamed
            // to "Home" while connection 1 still has that name, the lookup gives 1, which is not
            // below 0, and connection 0 keeps "Home". Once connection 1 has its turn, a lookup
            // result of 0 gets it numbered.
            const qsizetype taken = m_connectionList->indexOfConnectionWithName(name);
            if (taken != ConnectionList::NotFound && taken < i)
                edited->setValue(QKTelephonyConnectionKey::name, m_connectionList->uniqueConnectionNameForConnectionName(name, u" "_s));

            // The old name must be read before the update overwrites it. The list is told of the
            // change because the name lookups for the following connections depend on it.
            const std::optional<QString> oldName = connection->name();
            connection->updateConfigurationFromDisplayConfiguration();
            const std::optional<QString> newName = connection->name();
            if (newName != oldName)
                m_connectionList->connectionWasRenamed(oldName, newName);

            // Comes after the update, so the connection is built with its new settings and final
            // name.
            if (mustBuild)
                connection->buildConnection();

            if (const velmor::MutableDictionary::Ptr configuration = connection->configuration())
                configurations.append(configuration->snapshot());
        }

        if (const std::shared_ptr<PreferencesManager> store = preferences())
            store->setConnectionConfigurations(configurations);

        // Compares which connection is the default, not its settings: a default that was merely
        // edited causes no notification here.
        if (defaultConnection() != oldDefault)
            postDefaultConnectionChangedNotification();
    } catch (abi::__forced_unwind&) {
        // Thread cancellation in glibc unwinds the stack with this special exception. Swallowing
        // it in the general handler below would abort the process, so it has to be passed on.
        throw;
    } catch (...) {
        const velmor::Exception exception = velmor::currentException();
        QKLog::logSelf(this, "adaptToChangedConfigurations")
            .logAlways(true)
            .logWithFormat(u"Caught exception: %@ / %@"_s, exception.name(), exception.reason());
    }
}

void QKConnectionManager::removeConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    QKLog::traceSelf(this, "removeConnection", TraceTelephonyConnections).logUsingFormat(u"connection %@"_s, connection);
    if (!connection)
        return;

    // Read up front, since both the store and the closing notification identify the connection by
    // it. A missing ID becomes an empty string.
    const QString connectionID = connection->connectionID().value_or(QString());
    m_connectionList->removeConnection(connection);
    if (const std::shared_ptr<PreferencesManager> store = preferences())
        store->removeConnectionDescriptionWithID(connectionID);

    // The user deleted the line: it must neither ring nor reconnect while something else
    // (a pending attempt, the reachability registry) still holds it. It reports to nobody
    // from now on, no longer counts as active, and its link is closed.
    connection->setDelegate(nullptr);
    connection->setManager(nullptr);
    connection->setIsActive(false);
    // Delegate and manager are already detached because a disconnect may report synchronously.
    connection->disconnect();
    // Reachability monitoring belongs to IP connections; for other kinds the cast gives null and
    // the step is skipped.
    if (const auto tcpConnection = std::dynamic_pointer_cast<QKTelephonyIPConnection>(connection))
        tcpConnection->endReachabilityMonitoring();

    // Posted last, so observers find the connection already gone from the list and the store. They
    // receive its ID as a value rather than the object.
    velmor::Notification removed;
    removed.name = kQKDidRemoveConnectionNotification;
    removed.objectValue = connectionID;
    velmor::NotificationCenter::defaultCenter().post(removed);
}

void QKConnectionManager::disconnectAllConnections()
{
    QKLog::traceSelf(this, "disconnectAllConnections", TraceTelephonyConnections).logUsingFormat(QString());
    // Iterates over its own copy, because a disconnect may run notification handlers synchronously
    // and these could change the list.
    const ConnectionList::Connections connections = m_connectionList->connections();
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        // Either condition is enough: an active line may have no link yet, and an inactive one may
        // still have a link open.
        if (connection->isActive() || connection->isConnected())
            connection->disconnect();
    }
}
