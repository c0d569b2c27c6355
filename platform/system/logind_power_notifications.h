#pragma once

#include "system/export.h"
#include "system/power_notifications.h"

#include "core/unique_descriptor.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace velmor {

// Sleep and wake from logind (org.freedesktop.login1) on the system bus: a "delay" sleep
// inhibitor held while registered, except between an allowed WillSleep and the wake, and
// PrepareForSleep(true/false) turned into WillSleep, and WillPowerOn then HasPoweredOn.
// The object listens on the thread that made it, which must run an event loop.
//
// The bus is the system bus, connected when registering, unless one is given (tests give
// a connection of their own to a private bus).
class VELMOR_SYSTEM_EXPORT LogindPowerNotifications final : public QObject, public PowerNotifications {
    Q_OBJECT
public:
    explicit LogindPowerNotifications(std::optional<QDBusConnection> bus = std::nullopt);
    ~LogindPowerNotifications() override;

    bool registerForSystemPower(Callback callback) override;
    void allowPowerChange() override;
    bool deregister() override;
    bool isRegistered() const override { return m_registered; }
    QString lastError() const override { return m_lastError; }

    // Whether the sleep inhibitor is held now.
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    // Takes the delay inhibitor; false (with lastError) when logind does not give one.
    bool takeInhibitor();
    QDBusConnection bus() const;
    void deliver(PowerMessage message);

    std::optional<QDBusConnection> m_bus;
    Callback m_callback;
    UniqueDescriptor m_inhibitor;
    QString m_lastError;
    bool m_registered = false;
    bool m_sleepPending = false;
};

} // namespace velmor
