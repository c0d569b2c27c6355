#pragma once

// The lock on the settings of connections whose type asks for authorization: a button
// that shows a closed or an open lock and a line that says what the lock is doing or why it
// stayed closed. Pressing the closed lock asks the system's authority
// (kUnlockConnectionSettingsAction); pressing the open one closes it again. Without an
// authority, or when it cannot be reached, the lock stays closed and says why.
//
// The lock does not own its button and label (the window does); it must not outlive them.
// Main thread only.

#include "preferences/export.h"

#include "system/authorization.h"

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPointer>

#include <memory>

class VELMOR_PREFERENCES_EXPORT ConnectionSettingsLock final : public QObject {
    Q_OBJECT
public:
    enum class State { Locked, Authorizing, Unlocked };

    ConnectionSettingsLock(std::shared_ptr<velmor::Authorization> authorization, QAbstractButton* button, QLabel* statusLabel,
                           QObject* parent = nullptr);
    ~ConnectionSettingsLock() override;

    State state() const { return m_state; }
    bool isUnlocked() const { return m_state == State::Unlocked; }
    // Why the lock last stayed closed; empty otherwise.
    QString reason() const { return m_reason; }

    // Asks the authority (nothing while it is asked already or the lock is open).
    void unlock();
    void lock();

signals:
    // The lock opened or closed.
    void stateChanged();

private:
    void setState(State state, const QString& reason);
    void show();

    std::shared_ptr<velmor::Authorization> m_authorization;
    QPointer<QAbstractButton> m_button;
    QPointer<QLabel> m_statusLabel;
    State m_state = State::Locked;
    QString m_reason;
};
