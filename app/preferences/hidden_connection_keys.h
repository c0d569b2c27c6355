#pragma once

// The connection settings that the raw key/value table of a connection never shows,
// changes or removes: the standard settings that the other tabs edit, plug-in settings
// such as the IP phones' addresses and accounts, and status values that the connection
// keeps up to date itself. Compared exactly, letter case included.

#include "preferences/export.h"

#include <QSet>
#include <QString>

VELMOR_PREFERENCES_EXPORT const QSet<QString>& unmodifiableConnectionSpecialSettingsKeys();

// Whether the value of `key` is a secret (a password, secret or token), which the table
// shows masked.
VELMOR_PREFERENCES_EXPORT bool isSecretLikeSettingKey(const QString& key);
