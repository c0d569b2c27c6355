#pragma once

// The settings that are read as numbers (counts, lengths and durations) and the range each
// must lie in. A stored value that is not a finite number within its range counts as
// absent, so the built-in default answers: an administrator's file or a damaged settings
// file cannot turn the history limit into -2^63 or the caller card's duration into NaN.

#include "connections/export.h"

#include "core/value.h"

#include <QString>

#include <QList>

namespace velmor {

// A number setting and the range its value must lie in.
struct NumberSettingRange {
    QString key;
    double minimum;
    double maximum;
};

// Every number setting that is checked, with its range: the declared ranges of the tables
// the settings store applies (built_in_defaults.h).
VELMOR_CONNECTIONS_EXPORT QList<NumberSettingRange> numberSettingRanges();

// The value of the number setting `key` as the settings give it, or its built-in value when
// that is not usable (logged).
VELMOR_CONNECTIONS_EXPORT Value usableNumberSetting(const QString& key);

// `settings` without the number settings whose value is not usable; each one left out is
// logged.
VELMOR_CONNECTIONS_EXPORT Dictionary withoutUnusableNumberSettings(Dictionary settings);

} // namespace velmor
