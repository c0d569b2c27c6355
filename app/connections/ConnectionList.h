#pragma once

// The application's ordered list of live telephony connections, with the set of their
// names. Every listed connection has a name, and names are unique among the connections
// as they are added: a name that is taken gets a blank and the lowest free number
// ("Office", "Office 1", "Office 2").
//
// Exactly one list exists: the connection manager makes it and keeps it for the run. The
// list owns the connections; the rest of the application reaches them through it, in list
// order. After every change the list asks the manager to rebuild the status summary of
// all connections, synchronously.
//
// Main thread only.

#include "connections/export.h"

#include "core/object.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

class QKTelephonyConnection;
class QKTelephonyConnectionManager;

class VELMOR_CONNECTIONS_EXPORT ConnectionList : public velmor::Object {
public:
    using Connections = QList<std::shared_ptr<QKTelephonyConnection>>;

    // What indexOfConnectionWithName() answers for a name that no listed connection has.
    static constexpr qsizetype NotFound = std::numeric_limits<qint64>::max();
    // The most numbered forms tried for a taken name before a UUID is used.
    static constexpr std::uint64_t MaxNumberedNames = 100000;

    // `manager` is told after every change; it must outlive the list (it owns it).
    explicit ConnectionList(QKTelephonyConnectionManager* manager);
    ~ConnectionList() override;
    ConnectionList(const ConnectionList&) = delete;
    ConnectionList& operator=(const ConnectionList&) = delete;

    // The listed connections in the order in which they were added. Callers read it and
    // never change it.
    const Connections& connections() const { return m_connections; }

    // Lists the connection under a unique name, written into its configuration as `name`
    // when it differs (a connection without a name takes its plug-in's pluginName first).
    // Nothing happens for a null connection.
    void addConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    // Takes the connection and its name out of the list. The connection is neither
    // disconnected nor removed from the stored settings here.
    void removeConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    // The position of the first listed connection named exactly `name`; NotFound when none.
    qsizetype indexOfConnectionWithName(const QString& name) const;
    // `name` when no listed connection has it; else the first free "<name><intermediate><n>"
    // for n = 1 ... MaxNumberedNames; when all are taken, "<name><intermediate><UUID>".
    // The list does not change.
    QString uniqueConnectionNameForConnectionName(const QString& name, const std::optional<QString>& intermediate) const;

    // A listed connection has been renamed from `oldName` to `newName` in its settings:
    // the new name enters the name set, and the old name leaves it unless another listed
    // connection still has it.
    void connectionWasRenamed(const std::optional<QString>& oldName, const std::optional<QString>& newName);

    // The names of the listed connections.
    const QSet<QString>& connectionNames() const { return m_connectionNames; }

private:
    bool anotherConnectionIsNamed(const QString& name, const QKTelephonyConnection* except) const;

    Connections m_connections;
    QSet<QString> m_connectionNames;
    QKTelephonyConnectionManager* m_manager;
};
