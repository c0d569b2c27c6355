/*
 * Holds the telephone connections in order, together with a set of their names for quick lookup
 * and for finding free names. The list and the set must change together: addConnection() gives a
 * connection a unique name before entering it in both, and removeConnection() and
 * connectionWasRenamed() release a name only when no other listed connection carries it. After an
 * addition or a removal the manager, if there is one, is told to update its state.
 */
#include "connections/ConnectionList.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionManager.h"
#include "QKTelephony/QKVelmorPlugin.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"
#include "foundation/collection_extensions.h"
#include "foundation/string_extensions.h"

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {} // namespace

ConnectionList::ConnectionList(QKTelephonyConnectionManager* manager)
    : m_manager(manager)
{}

ConnectionList::~ConnectionList() = default;

void ConnectionList::addConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    if (!connection)
        return;

    // A connection without a name takes its plugin's, or an empty one without a plugin, and the
    // choice is written to its configuration.
    QString name;
    if (const std::optional<QString> configured = connection->name()) {
        name = *configured;
    } else {
        const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
        name = plugin ? plugin->pluginName() : QString();
        if (const velmor::MutableDictionary::Ptr configuration = connection->configuration())
            configuration->setValue(QKTelephonyConnectionKey::name, name);
    }

    const QString unique = uniqueConnectionNameForConnectionName(name, u" "_s);
    if (unique != name) {
        if (const velmor::MutableDictionary::Ptr configuration = connection->configuration())
            configuration->setValue(QKTelephonyConnectionKey::name, unique);
    }

    QKLog::traceSelf(this, "addConnection", TraceTelephonyConnections).logUsingFormat(u"(%@)"_s, unique);

    // The list and the set are both filled before the manager is told, so it finds them in step.
    m_connections.append(connection);
    m_connectionNames.insert(unique);

    if (m_manager)
        m_manager->updateConnectionsState();
}

void ConnectionList::removeConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    QKLog::traceSelf(this, "removeConnection", TraceTelephonyConnections).logUsingFormat(u"connection %@"_s, connection.get());

    if (connection && m_connections.contains(connection)) {
        QKLog::traceSelf(this, "removeConnection", TraceTelephonyConnections).logUsingFormat(u"removing connection %@"_s, connection.get());
        m_connections.removeAll(connection);
    }

    if (connection) {
        // Another listed connection may still carry the name (after edited names, before
        // they were made unique again): the set keeps it for that one.
        const std::optional<QString> name = connection->name();
        // The connection itself is excepted, so that its own entry cannot hold the name back.
        if (name && m_connectionNames.contains(*name) && !anotherConnectionIsNamed(*name, connection.get())) {
            QKLog::traceSelf(this, "removeConnection", TraceTelephonyConnections).logUsingFormat(u"removing connection name %@"_s, *name);
            m_connectionNames.remove(*name);
        }
    }

    // Runs even when the connection was null or not listed.
    if (m_manager)
        m_manager->updateConnectionsState();
}

qsizetype ConnectionList::indexOfConnectionWithName(const QString& name) const
{
    // The set settles unknown names without a scan. When two connections share a name, the first
    // in the list wins.
    if (!m_connectionNames.contains(name))
        return NotFound;
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        if (m_connections.at(i)->name() == name)
            return i;
    }
    return NotFound;
}

QString ConnectionList::uniqueConnectionNameForConnectionName(const QString& name, const std::optional<QString>& intermediate) const
{
    if (const std::optional<QString> unique = QKFoundation::uniqueStringForString(m_connectionNames, name, intermediate, MaxNumberedNames))
        return *unique;
    // Reached when no free name was found within MaxNumberedNames. "Line" with a space between
    // then becomes "Line " followed by a new UUID.
    return name + intermediate.value_or(QString()) + QKFoundation::stringWithNewUUID();
}

void ConnectionList::connectionWasRenamed(const std::optional<QString>& oldName, const std::optional<QString>& newName)
{
    if (oldName == newName)
        return;
    if (newName)
        m_connectionNames.insert(*newName);
    // Nothing is excepted here, so the connection must already carry its new name; otherwise it
    // would itself keep the old one in the set.
    if (oldName && !anotherConnectionIsNamed(*oldName, nullptr))
        m_connectionNames.remove(*oldName);
}

bool ConnectionList::anotherConnectionIsNamed(const QString& name, const QKTelephonyConnection* except) const
{
    for (const std::shared_ptr<QKTelephonyConnection>& listed : m_connections) {
        // A connection without a name never matches, not even an empty name.
        if (listed.get() != except && listed->name() == name)
            return true;
    }
    return false;
}
