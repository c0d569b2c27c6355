#include "preferences/ConnectionSettingsLock.h"

#include <QStyle>

using velmor::AuthorizationResult;

ConnectionSettingsLock::ConnectionSettingsLock(std::shared_ptr<velmor::Authorization> authorization,
                                               QAbstractButton* button, QLabel* statusLabel, QObject* parent)
    : QObject(parent), m_authorization(std::move(authorization)), m_button(button), m_statusLabel(statusLabel),
      m_alive(std::make_shared<ConnectionSettingsLock*>(this))
{
    if (m_button)
        connect(m_button, &QAbstractButton::clicked, this, [this] { isUnlocked() ? lock() : unlock(); });
    show();
}

ConnectionSettingsLock::~ConnectionSettingsLock()
{
    *m_alive = nullptr;
}

void ConnectionSettingsLock::unlock()
{
    if (m_state != State::Locked)
        return;
    if (!m_authorization) {
        setState(State::Locked, tr("No authorization service is available."));
        return;
    }
    setState(State::Authorizing, QString());
    std::weak_ptr<ConnectionSettingsLock*> alive = m_alive;
    m_authorization->authorize(velmor::kUnlockConnectionSettingsAction,
                               [alive](AuthorizationResult result, const QString& reason) {
                                   const std::shared_ptr<ConnectionSettingsLock*> self = alive.lock();
                                   if (!self || !*self)
                                       return;
                                   if (result == AuthorizationResult::Authorized)
                                       (*self)->setState(State::Unlocked, QString());
                                   else
                                       (*self)->setState(State::Locked, reason);
                               });
}

void ConnectionSettingsLock::lock()
{
    if (m_state == State::Unlocked)
        setState(State::Locked, QString());
}

void ConnectionSettingsLock::setState(State state, const QString& reason)
{
    const bool opened = (state == State::Unlocked) != (m_state == State::Unlocked);
    m_state = state;
    m_reason = reason;
    show();
    if (opened)
        emit stateChanged();
}

void ConnectionSettingsLock::show()
{
    if (m_button) {
        const bool open = m_state == State::Unlocked;
        m_button->setText(open ? tr("Click the lock to prevent further changes.")
                               : tr("Click the lock to make changes."));
        m_button->setIcon(QIcon::fromTheme(open ? QStringLiteral("changes-allow") : QStringLiteral("changes-prevent")));
        m_button->setEnabled(m_state != State::Authorizing);
    }
    if (m_statusLabel) {
        if (m_state == State::Authorizing)
            m_statusLabel->setText(tr("Asking for authorization…"));
        else
            m_statusLabel->setText(m_reason);
    }
}
