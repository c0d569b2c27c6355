#pragma once

// The kinds in which the framework reads its own settings of a connection.
//
// A connection's configuration comes from a stored description that a user, an
// administrator's central configuration or a hand-edited settings file may have filled:
// a value of another kind (an array for `server`, 5060.5 for `port`) is read as absent,
// never in part, and the connection says so once, when it is made.

#include "QKTelephony/export.h"

#include "core/value.h"

#include <QList>
#include <QString>

enum class QKTelephonySettingKind {
    Text,         // a string
    TextOrNumber, // a string, or a number read as its text (a dial prefix stored as 0)
    Port,         // a string holding a decimal number, or a whole number
    TruthValue,   // a boolean, a number or a string ("YES", "NO", "1", ...)
    Integer,      // a number, or a string that begins with one
};

// Whether `value` may stand for a setting of `kind`; a null value (absent) always may.
QKTELEPHONY_EXPORT bool QKTelephonySettingIsOfKind(const velmor::Value& value, QKTelephonySettingKind kind);

// The kind in which the framework reads the setting `key`; std::nullopt for a key it does
// not read (a plug-in's own).
QKTELEPHONY_EXPORT std::optional<QKTelephonySettingKind> QKTelephonySettingKindOf(const QString& key);

struct QKTelephonyWrongKindSetting {
    QString key;
    QString expected; // the wanted kind, for the log: "text", "a port number", ...
};

// The framework's settings in `configuration` whose values are of the wrong kind, in key
// order.
QKTELEPHONY_EXPORT QList<QKTelephonyWrongKindSetting> QKTelephonyWrongKindSettings(const velmor::Dictionary& configuration);
