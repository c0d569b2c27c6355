#include "connections/number_settings.h"
#include "contacts/contact_settings_keys.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "connections/built_in_defaults.h"
#include "connections/settings_keys.h"

#include "foundation/QKLog.h"

#include "core/user_defaults.h"

#include <cmath>
#include <limits>

namespace velmor {

namespace {

constexpr double kDay = 86400.0;
constexpr double kYear = 365.0 * kDay;
constexpr double kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

} // namespace

const QList<NumberSettingRange>& numberSettingRanges()
{
    static const QList<NumberSettingRange> ranges{
        // Counts of rows that their readers clamp at 0: any 32-bit integer.
        {CompletionListDisplayMaxSize, kInt32Min, kInt32Max},
        {ContactSearchCacheEntryLifetime, 0, kYear},
        {CallerIDDuration, 0, kDay},
        {PhoneNumberFormatForCallScripts, 0, kInt32Max},
        {CalledContactListLimit, 0, 1000},
        {CalledContactListDisplayLineCount, kInt32Min, kInt32Max},
        {QKTelephonyDiallingPlanKey::LocalNumberLengthLimit(), 0, 100},
        {UpdateCheckInterval, 0, 10 * kYear},
        // 0 stands for seven days; below it the cut-off would lie ahead and take every log.
        // A century keeps every log there is.
        {LogFilesMaxDaysToKeep, 0, 36500},
        // Debugging delays of a search thread, in seconds (below 1: none): an hour is more
        // than any test of a slow source needs, and the thread still comes back.
        {DelayABResults, 0, 3600},
        {DelayLDAPResults, 0, 3600},
    };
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
    return std::isfinite(number) && number >= range.minimum && number <= range.maximum;
}

} // namespace

Value usableNumberSetting(const QString& key)
{
    const Value builtIn = builtInDefaults().value(key);
    const Value value = UserDefaults::standard().objectForKey(key);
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
