#pragma once

// The application's one connection manager.
//
// It owns the telephony plug-ins (one object per loaded bundle, kept for the run) and,
// through its ConnectionList, the connections. It
// - registers the plug-ins found in the PlugIns folders (the application's own, then the
//   user's, the machine's and the network's Application Support folder), the first
//   bundle found for an identifier winning;
// - builds a connection from a stored description, numbering connections "0000",
//   "0001", ... in building order for the run;
// - chooses the default connection anew on every request, repairing the connections'
//   `isDefault` flags so that at most one carries it, and honours the `DefaultConnection`
//   setting (normally a command-line argument) until it names a connection that can
//   connect;
// - applies the settings edited in the preferences window, stores the settings, removes
//   connections and disconnects them all at quit;
// - rebuilds the status summary after every state change and hands it to the
//   application delegate (when it is a ConnectionStatusDelegate), reports connect
//   successes, failures and closed links to the arbiter of the floating windows, and
//   tells the active connections about system sleep and wake.
//
// Connections get the application delegate (QKTelephonyApplicationDelegate, when it is a
// QKTelephonyConnectionDelegate too) as their delegate and this manager as their manager.
//
// Notifications posted on the default centre:
//   "Default Connection Changed Notification"  object: the manager; user objects
//       `defaultConnection`: the default connection at posting time, held weakly (see
//       defaultConnectionIn()); none when there is no default connection
//   "Did Remove Connection Notification"  object value: the removed connection's
//       `connectionID`
//
// Safety: plug-in code is loaded only from PlugIns folders and bundles owned by root or
// the user and not writable by others; others are skipped with a log line.
//
// Main thread only; no locks. Connection operations may run the manager's notification
// handlers synchronously (a connect that completes at once, a disconnect).

#include "connections/ConnectionList.h"
#include "connections/export.h"

#include "QKTelephony/QKTelephonyConnectionManager.h"

#include "core/mutable_dictionary.h"
#include "core/notification_center.h"
#include "core/object.h"
#include "core/value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ConnectionStatusArbiter;
class PreferencesManager;
class QKTelephonyConnection;
class QKTelephonyConnectionDelegate;
class QKVelmorPlugin;

inline const QString kQKDefaultConnectionChangedNotification = QStringLiteral("Default Connection Changed Notification");
inline const QString kQKDidRemoveConnectionNotification = QStringLiteral("Did Remove Connection Notification");

class VELMOR_CONNECTIONS_EXPORT QKConnectionManager : public velmor::Object,
                                                      public QKTelephonyConnectionManager,
                                                      public std::enable_shared_from_this<QKConnectionManager> {
public:
    // The process's manager, created with init() on the first call and kept for the run.
    static std::shared_ptr<QKConnectionManager> sharedInstance();

    QKConnectionManager();
    ~QKConnectionManager() override;

    // Makes the list and starts observing the connections' connect successes, failures
    // and closed links (from any connection).
    virtual bool init();

    // ---- Plug-ins.

    // Registers the plug-in bundles ("*.velmorconnection") of one folder, in name order.
    void registerPluginsAtPath(const QString& path);
    // Registers the plug-ins of the four PlugIns folders, in this order: the application
    // bundle's own, $XDG_DATA_HOME/<sub>/PlugIns, /usr/local/share/<sub>/PlugIns and,
    // when a network root is set, <root>/<sub>/PlugIns (<sub>: the Library sub-path).
    void registerPlugins();
    // Those folders, in that order (the ones whose place cannot be told left out).
    static QStringList plugInFolders();
    // The user's own of them, $XDG_DATA_HOME/<sub>/PlugIns; std::nullopt when the user's
    // data folder cannot be told.
    static std::optional<QString> userPlugInFolder();
    // The bundle identifier of the first registered plug-in with that pluginName.
    std::optional<QString> connectionIdentifierForName(const QString& name) const;
    // The pluginName of every registered plug-in, in registration order.
    QStringList availableConnectionTypeNames() const;
    std::shared_ptr<QKVelmorPlugin> pluginWithBundleIdentifier(const QString& identifier) const;
    const QList<std::shared_ptr<QKVelmorPlugin>>& plugins() const { return m_plugins; }

    // ---- Connections.

    void disconnectAllConnections();
    // Chooses the default connection (see the class comment); null when no connection is
    // active and can connect.
    std::shared_ptr<QKTelephonyConnection> defaultConnection();
    ConnectionList& connectionList() { return *m_connectionList; }

    // A description ({pluginIdentifier, configuration}) of a new connection of that type:
    // the plug-in's default settings, its pluginName as `name` when they have none, and a
    // new `connectionID`.
    velmor::Dictionary newConnectionDescriptionForPluginIdentifier(const QString& identifier) const;
    // Stores a new description of that type and builds its connection; null when building
    // failed (the stored description stays).
    std::shared_ptr<QKTelephonyConnection> addConnectionWithIdentifier(const QString& identifier);
    // Builds, numbers, lists and (when it may) connects the connection of a description;
    // null when its plug-in is not registered, its class cannot be made, its
    // `pluginIdentifier` is not text or its `configuration` not a dictionary (logged), or
    // building raised (logged). The list keeps the connection.
    std::shared_ptr<QKTelephonyConnection> addConnectionForDescription(const velmor::Dictionary& description);
    // Removes the connection: out of the list and the stored settings, disconnected, and
    // no longer reporting to the application or to this manager. Posts "Did Remove
    // Connection Notification".
    void removeConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    // Builds every stored connection, chooses the default connection, announces it and
    // stores the settings. A stored description that is not a dictionary is passed over
    // (logged) and stays in the store.
    void initiateConfiguredConnections();
    // Makes the connections' edited settings (displayConfiguration) live: disconnects,
    // renames (a name taken by an earlier connection is numbered), reconnects and stores.
    void adaptToChangedConfigurations();
    // Stores the live settings of every listed connection.
    void saveConnectionConfigurations();
    void setDefaultConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    void postDefaultConnectionChangedNotification();
    // The connection that a "Default Connection Changed Notification" names; null when it
    // names none or the connection has gone since.
    static std::shared_ptr<QKTelephonyConnection> defaultConnectionIn(const velmor::Notification& notification);

    // ---- Connection status (QKTelephonyConnectionManager).

    void updateConnectionsState() override;
    // The active connections, in list order, that lack mandatory settings.
    QList<std::shared_ptr<QKTelephonyConnection>> activeConnectionsWithMissingMandatorySettings() const;
    bool systemIsAwake() override;
    void systemWillSleep() override;
    void systemWokeUp() override;

    // ---- Collaborators, installed by the application.

    // The arbiter of the floating windows; without one, reports are skipped.
    void setArbiter(std::shared_ptr<ConnectionStatusArbiter> arbiter);
    std::shared_ptr<ConnectionStatusArbiter> arbiter() const { return m_arbiter; }
    // The settings store; PreferencesManager::sharedInstance() unless set.
    void setPreferencesManager(std::shared_ptr<PreferencesManager> preferences);

    // The `DefaultConnection` setting is applied once per process; tests start anew.
    static void resetDefaultConnectionArgumentForTesting();

protected:
    // Notification handlers: the notification's object is the connection.
    void connectSucceeded(const velmor::Notification& notification);
    void connectFailed(const velmor::Notification& notification);
    void connectionClosed(const velmor::Notification& notification);

private:
    void connectionPasswordRead(const velmor::Notification& notification);
    std::shared_ptr<QKTelephonyConnection> listedConnection(const velmor::Object* object) const;
    // Starts a new failure streak: on building and after every successful connect.
    void clearConnectionErrorReported(const QKTelephonyConnection& connection);
    // Records a failure or closure; false when the current streak was reported already.
    bool markConnectionErrorReported(const QKTelephonyConnection& connection);
    std::shared_ptr<PreferencesManager> preferences();
    std::shared_ptr<QKTelephonyConnectionDelegate> connectionDelegate() const;
    void postDefaultConnectionChanged(const std::shared_ptr<QKTelephonyConnection>& connection);
    std::shared_ptr<QKTelephonyConnection> defaultConnectionFromArgument();

    QList<std::shared_ptr<QKVelmorPlugin>> m_plugins;
    std::unique_ptr<ConnectionList> m_connectionList;
    // connectionID -> {hasReportedConnectionError}; never shrinks.
    QHash<QString, velmor::MutableDictionary::Ptr> m_connectionDicts1;
    QSet<QString> m_pluginIds;
    std::uint32_t m_connectionNumber = 0;
    bool m_systemIsAwake = true;

    std::shared_ptr<ConnectionStatusArbiter> m_arbiter;
    std::shared_ptr<PreferencesManager> m_preferences;
    std::vector<velmor::ObserverToken> m_observers;
    QSet<QString> m_waitingForPassword; // connectionIDs of lines built but not connected: their password is being read
};
