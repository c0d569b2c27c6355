/*
 * Tells whether another instance runs by asking who owns a name on the session bus. Both questions
 * first go through bus(), which yields a live connection or nothing; without one, claim() answers
 * Unavailable and isOwnedByAnotherProcess() answers false.
 */
#include "system/session_bus_instances.h"

#include "core/log_sink.h"

#include <QDBusConnectionInterface>

namespace velmor {

SessionBusInstances::SessionBusInstances(std::optional<QDBusConnection> bus)
    : m_given(std::move(bus))
{}

SessionBusInstances::~SessionBusInstances() = default;

std::optional<QDBusConnection> SessionBusInstances::bus()
{
    QDBusConnection bus = m_given ? *m_given : QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface())
        return bus;
    // The flag lasts as long as the object, so repeated questions log a missing bus once.
    if (!m_reportedMissingBus) {
        m_reportedMissingBus = true;
        logToSink(QStringLiteral("No session bus (%1): other running instances cannot be seen").arg(bus.lastError().message()));
    }
    return std::nullopt;
}

RunningInstances::Claim SessionBusInstances::claim(const QString& busName)
{
    const auto connection = bus();
    if (!connection)
        return Claim::Unavailable;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection->interface()->registerService(
        busName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        logToSink(QStringLiteral("The session bus refused the name %1: %2").arg(busName, reply.error().message()));
        return Claim::Unavailable;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Claimed : Claim::OwnedElsewhere;
}

bool SessionBusInstances::isOwnedByAnotherProcess(const QString& busName)
{
    const auto connection = bus();
    if (!connection)
        return false;
    const QDBusReply<QString> owner = connection->interface()->serviceOwner(busName);
    // baseService() is this connection's own unique name, so a name claimed through this same
    // connection does not count as another's. A name without an owner gives false too.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() != connection->baseService();
}

} // namespace velmor
