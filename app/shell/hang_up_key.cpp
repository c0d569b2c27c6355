/*
 * Reads the hang-up key from the settings and tests key events against it; the caller passes the
 * result of capsLockIsOn to isHangUpKeyPress.
 */
#include "shell/hang_up_key.h"
#include "shell/settings_keys.h"

#include "core/declared_settings.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

using namespace velmor::settings;

namespace {

// The X11 core protocol's Lock modifier bit.
constexpr quint32 kX11LockMask = 1U << 1;

} // namespace

std::optional<QKeyCombination> configuredHangUpKey()
{
    const QString text = velmor::declaredString({shellSettingsKeys}, HangUpKey);
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // The empty test comes first because sequence[0] needs at least one key.
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return std::nullopt;
    return sequence[0];
}

bool isHangUpKeyPress(const QKeyEvent& event, QKeyCombination hangUpKey, bool capsLockOn)
{
    // Modifiers are compared whole: for "Alt+Esc", Alt+Shift+Esc does not match.
    return event.type() == QEvent::KeyPress && event.key() == hangUpKey.key() && event.modifiers() == hangUpKey.keyboardModifiers() &&
           !capsLockOn;
}

bool capsLockIsOn(const QKeyEvent& event)
{
    // Native modifier bits differ by platform, so the mask is applied only under xcb.
    return QGuiApplication::platformName() == u"xcb" && (event.nativeModifiers() & kX11LockMask) != 0;
}
