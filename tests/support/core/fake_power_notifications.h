#pragma once

// Power notifications for the tests of the code that follows sleep and wake: the test
// sends the messages, and sees whether the sleep hold is taken and when it was released.

#include "system/power_notifications.h"

#include <QString>

#include <utility>

namespace velmor::test {

class FakePowerNotifications final : public PowerNotifications {
public:
    // Registration fails with this text when set.
    QString registrationFailure;

    bool registerForSystemPower(Callback callback) override
    {
        if (!registrationFailure.isEmpty() || m_registered) {
            m_lastError = registrationFailure.isEmpty() ? QStringLiteral("already registered") : registrationFailure;
            return false;
        }
        m_lastError.clear();
        m_callback = std::move(callback);
        m_registered = true;
        m_holdTaken = true;
        return true;
    }
    void allowPowerChange() override
    {
        ++m_allowCount;
        if (m_sleepPending) {
            m_sleepPending = false;
            m_holdTaken = false;
        }
    }
    bool deregister() override
    {
        ++m_deregisterCount;
        if (!m_registered)
            return false;
        m_registered = false;
        m_holdTaken = false;
        m_callback = {};
        return true;
    }
    bool isRegistered() const override { return m_registered; }
    QString lastError() const override { return m_lastError; }

    // The system's messages, as the real implementation delivers them.
    void sendSleep()
    {
        m_sleepPending = true;
        deliver(PowerMessage::WillSleep);
    }
    void sendWake()
    {
        if (m_registered)
            m_holdTaken = true;
        deliver(PowerMessage::WillPowerOn);
        deliver(PowerMessage::HasPoweredOn);
    }
    void send(PowerMessage message)
    {
        if (message == PowerMessage::CanSleep || message == PowerMessage::WillSleep)
            m_sleepPending = true;
        deliver(message);
    }

    // Whether the sleep is held back now.
    bool holdTaken() const { return m_holdTaken; }
    int allowCount() const { return m_allowCount; }
    int deregisterCount() const { return m_deregisterCount; }

private:
    void deliver(PowerMessage message)
    {
        if (m_registered && m_callback)
            m_callback(message);
    }

    Callback m_callback;
    QString m_lastError;
    bool m_registered = false;
    bool m_holdTaken = false;
    bool m_sleepPending = false;
    int m_allowCount = 0;
    int m_deregisterCount = 0;
};

} // namespace velmor::test
