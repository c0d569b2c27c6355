/*
 * Runs a three-state lock and keeps a button and a status label in step with it. A click goes to
 * unlock() or lock(); unlock() moves to Authorizing and hands the authority a callback, whose
 * answer moves on to Unlocked or back to Locked. Each of these moves goes through setState(),
 * which stores state and reason, redraws by show() and then announces an opening or closing.
 */
#include "preferences/ConnectionSettingsLock.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

using velmor::AuthorizationResult;

namespace {

// A padlock, open or closed, in the button's text colour: themes offer no such icon
// everywhere.
QIcon lockIcon(bool open, const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 3));
    // The shackle: closed, both legs in the body; open, swung to the right and lifted.
    const qreal left = open ? 16 : 9;
    QPainterPath shackle;
    shackle.moveTo(left, 16);
    shackle.lineTo(left, 9);
    // The rectangle's middle lies at y = 2 + 7 = 9, where the left leg ends. The arc starts at its
    // left end (180 degrees) and sweeps clockwise over the top to the right end, where the other
    // leg begins.
    shackle.arcTo(QRectF(left, 2, 14, 14), 180, -180);
    shackle.lineTo(left + 14, open ? 11 : 16);
    painter.drawPath(shackle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(4, 15, 24, 15), 3, 3);
    return QIcon(pixmap);
}

} // namespace

ConnectionSettingsLock::ConnectionSettingsLock(std::shared_ptr<velmor::Authorization> authorization, QAbstractButton* button,
                                               QLabel* statusLabel, QObject* parent)
    : QObject(parent),
      m_authorization(std::move(authorization)),
      m_button(button),
      m_statusLabel(statusLabel)
{
    if (m_button)
        connect(m_button, &QAbstractButton::clicked, this, [this] { isUnlocked() ? lock() : unlock(); });
    show();
}

ConnectionSettingsLock::~ConnectionSettingsLock() = default;

void ConnectionSettingsLock::unlock()
{
    if (m_state != State::Locked)
        return;
    if (!m_authorization) {
        setState(State::Locked, tr("No authorization service is available."));
        return;
    }
    // Set before the authority is asked, so that an answer given at once is not overwritten by
    // Authorizing.
    setState(State::Authorizing, QString());
    // A late answer of the authority finds nothing to change once the lock is gone.
    const QPointer<ConnectionSettingsLock> self(this);
    m_authorization->authorize(velmor::kUnlockConnectionSettingsAction, [self](AuthorizationResult result, const QString& reason) {
        if (!self)
            return;
        if (result == AuthorizationResult::Authorized)
            self->setState(State::Unlocked, QString());
        else
            self->setState(State::Locked, reason);
    });
}

void ConnectionSettingsLock::lock()
{
    if (m_state == State::Unlocked)
        setState(State::Locked, QString());
}

void ConnectionSettingsLock::setState(State state, const QString& reason)
{
    // Worked out before m_state is overwritten. It is true for a step into or out of Unlocked;
    // going from Locked to Authorizing and back compares false with false, so a refused request
    // redraws but emits nothing.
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
        m_button->setText(open ? tr("Click the lock to prevent further changes.") : tr("Click the lock to make changes."));
        m_button->setIcon(lockIcon(open, m_button->palette().color(QPalette::ButtonText)));
        m_button->setEnabled(m_state != State::Authorizing);
    }
    if (m_statusLabel) {
        if (m_state == State::Authorizing)
            m_statusLabel->setText(tr("Asking for authorization…"));
        else
            m_statusLabel->setText(m_reason);
    }
}
