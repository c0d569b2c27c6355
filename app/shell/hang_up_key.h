#pragma once

// The key that hangs up the default connection wherever the program has the keyboard.
// It is the setting HangUpKey, a key in Qt's portable text ("Alt+Esc" among the built-in
// defaults; several desktops take Alt+Escape for themselves, so the user can choose
// another). An empty or unreadable setting turns the key off.

#include <QKeyCombination>
#include <QString>

#include <optional>

class QKeyEvent;

// The key the setting names; none when it names no key (only its first key counts).
std::optional<QKeyCombination> configuredHangUpKey();

// Whether `event` presses exactly `hangUpKey`: the same key with exactly its modifiers,
// no other one held (not even Caps Lock, as `capsLockOn` tells).
bool isHangUpKeyPress(const QKeyEvent& event, QKeyCombination hangUpKey, bool capsLockOn);

// Whether Caps Lock was on for `event`: read from the X server's modifier state that
// comes with the event on X11; false where the platform does not tell.
bool capsLockIsOn(const QKeyEvent& event);
