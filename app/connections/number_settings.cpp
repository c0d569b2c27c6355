/*
 * Checks number settings against the ranges declared in the settings key tables. One function
 * answers for a single key from the user defaults and falls back to the built-in value; the other
 * filters a whole dictionary. Both use the same test, so a value refused by one is refused by the
 * other.
 */
#include "connections/number_settings.h"

#include "connections/built_in_defaults.h"

#include "foundation/QKLog.h"

#include "core/user_defaults.h"

#include <cmath>

namespace velmor {

QList<NumberSettingRange> numberSettingRanges()
{
    // Tables are walked in order and nothing is merged: a key declared with a range in two tables
    // appears twice, and its value must then satisfy both.
    QList<NumberSettingRange> ranges;
    for (const std::span<const KeyDeclaration> table : settingsKeyTables())
        for (const KeyDeclaration& key : table)
            if (key.type.hasRange)
                ranges.append({key.name, key.type.minimum, key.type.maximum});
    return ranges;
}

namespace {

// Whether `value` is one a number setting may hold: a number or a text read as one (the
// truth values YES and NO count as 1 and 0) that is finite and within [minimum, maximum].
bool isUsableNumberSetting(const Value& value, const NumberSettingRange& range)
{
    switch (value.type()) {
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::String: break;
    default: return false;
    }
    const double number = value.doubleValue();
    // Both bounds are inclusive: for 0 to 1000, the values 0 and 1000 pass and 1001 does not.
    return std::isfinite(number) && number >= range.minimum && number <= range.maximum;
}

} // namespace

Value usableNumberSetting(const QString& key)
{
    const Value builtIn = builtInDefaults().value(key);
    const Value value = UserDefaults::standard().objectForKey(key);
    // A key without a declared range passes through unchecked. For a range of 0 to 1000 and a
    // built-in 15, a stored 5000 gives 15, while a stored 0 stays 0.
    for (const NumberSettingRange& range : numberSettingRanges()) {
        if (range.key != key || value.isNull() || isUsableNumberSetting(value, range))
            continue;
        QKLog::logWithFormat(QStringLiteral("The setting %@ holds %@, which is not a number from %f to %f; the built-in value %@ "
                                            "applies."),
                             key, value, range.minimum, range.maximum, builtIn);
        return builtIn;
    }
    return value.isNull() ? builtIn : value;
}

Dictionary withoutUnusableNumberSettings(Dictionary settings)
{
    for (const NumberSettingRange& range : numberSettingRanges()) {
        // The loop runs over the ranges and looks each key up afresh, so removing an entry does
        // not disturb it.
        const auto it = settings.constFind(range.key);
        if (it == settings.cend() || isUsableNumberSetting(*it, range))
            continue;
        const Value value = *it;
        QKLog::logWithFormat(QStringLiteral("The setting %@ holds %@, which is not a number from %f to %f; it is left out and the "
                                            "built-in value applies."),
                             range.key, value, range.minimum, range.maximum);
        settings.remove(range.key);
    }
    return settings;
}

} // namespace velmor
