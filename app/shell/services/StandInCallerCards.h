#pragma once

// Stand-in for the caller cards and the connection-status panel until their subsystem is
// hooked up: it records what it was asked to show and shows nothing.

#include "shell/services/CallerCardService.h"

#include "connections/ConnectionStatusArbiter.h"

#include <QList>
#include <QStringList>

class StandInCallerCards final : public CallerCardService, public ConnectionStatusArbiter {
public:
    void showCallerIDGhostWindowForDictionary(const velmor::Dictionary& card) override;
    void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact,
                                           const QString& connectionNumber) override;
    void connectionSucceeded(const std::shared_ptr<QKTelephonyConnection>& connection) override;
    void connectionFailed(const std::shared_ptr<QKTelephonyConnection>& connection) override;
    void connectionClosed(const std::shared_ptr<QKTelephonyConnection>& connection) override;

    // "card <connection number> <contact name>", "succeeded <name>", "failed ...", "closed ...".
    const QStringList& reports() const { return m_reports; }

private:
    void record(const QString& what, const std::shared_ptr<QKTelephonyConnection>& connection);

    QStringList m_reports;
};
