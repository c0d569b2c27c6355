/*
 * Turns a connection's settings dictionary into typed dialling values and gives absent keys and a
 * null dictionary defined results. The single readers look up their setting on each call, whereas
 * NumberPlan::read gathers many settings in one struct. NumberPlan::of keeps the last struct per
 * thread, so repeated calls with the same shared dictionary skip most lookups. The internal length
 * limit and the lookup expansion also consult the user defaults, which can change independently of
 * the dictionary.
 */
#include "QKTelephony/QKTelephonyDiallingPlan.h"

#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyNumberPlan_p.h"

#include "core/user_defaults.h"

using velmor::Dictionary;
using velmor::Value;
namespace key = QKTelephonyDiallingPlanKey;

namespace qktelephony_detail {

// Keeps "not stored" apart from "stored but empty". prefixForm() and the country code in
// NumberPlan rely on that difference.
std::optional<QString> optionalStringFor(const Dictionary* configuration, const QString& name)
{
    if (!configuration)
        return std::nullopt;
    const auto it = configuration->constFind(name);
    if (it == configuration->constEnd())
        return std::nullopt;
    // A number stored where a string belongs reads as its text.
    return it->stringValue();
}

// For values where absent and empty mean the same; both come back as an empty string.
QString stringFor(const Dictionary* configuration, const QString& name)
{
    return optionalStringFor(configuration, name).value_or(QString());
}

bool truthValueFor(const Dictionary* configuration, const QString& name)
{
    return configuration && configuration->value(name).boolValue();
}

// The local prefix is left out only if the flag is set and the prefix really starts with it. With
// the flag set, "00" and local "0" stay "00", but "1" and local "0" become "01".
QString withLocalDialPrefix(const QString& prefix, const QString& local, bool include)
{
    if (include && beginsWith(prefix, local))
        return prefix;
    return local + prefix;
}

// Cuts only what is proven to be there: "000" with local "0" becomes "00" if the flag is set. An
// empty local prefix changes nothing.
QString withoutLocalDialPrefix(const QString& prefix, const QString& local, bool include)
{
    if (include && beginsWith(prefix, local))
        return prefix.sliced(local.size());
    return prefix;
}

NumberPlan NumberPlan::read(const Dictionary* configuration)
{
    NumberPlan plan;
    if (const auto country = optionalStringFor(configuration, key::countryCode)) {
        plan.countryCode = *country;
        // An empty country code and a missing one look alike in the string, so the flag records
        // which it was.
        plan.hasCountryCode = true;
    }
    plan.areaCode = stringFor(configuration, key::areaCode);
    plan.companyCode = stringFor(configuration, key::companyCode);
    plan.local = stringFor(configuration, key::localCallPrefix);
    plan.longDistance = stringFor(configuration, key::longDistanceCallPrefix);
    plan.international = stringFor(configuration, key::internationalCallPrefix);
    plan.include = truthValueFor(configuration, key::longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix);
    plan.limit = QKTelephonyDiallingPlan::internalNumberLengthLimitForConnectionDescription(configuration);
    plan.useInternationalDialingForAllExternalCalls = truthValueFor(configuration, key::useInternationalDialingForAllExternalCalls);
    plan.alwaysDialAreaCode = truthValueFor(configuration, key::alwaysDialAreaCode);
    plan.alwaysDialExternally = truthValueFor(configuration, key::alwaysDialExternally);
    // Remembers whether the limit is the dictionary's own. NumberPlan::of needs this to know when
    // a cached limit may be out of date.
    plan.limitConfigured = configuration && configuration->contains(key::LocalNumberLengthLimit);
    if (configuration) {
        // The field is assigned only if the key exists; otherwise it keeps the default from the
        // struct.
        const auto preferred = configuration->constFind(key::preferredNonDialingNumberSignallingFormat);
        if (preferred != configuration->constEnd())
            plan.preferredNonDialingFormat = preferred->integerValue();
    }
    return plan;
}

// The cache compares shared storage, not contents, which is cheap. An equal dictionary with
// separate storage is simply read again.
NumberPlan NumberPlan::of(const Dictionary* configuration)
{
    if (!configuration)
        return read(nullptr);
    struct Cache {
        Dictionary source;
        NumberPlan plan;
        bool valid = false;
    };
    // One entry per thread needs no lock. A thread that alternates between two dictionaries reads
    // anew on each change.
    thread_local Cache cache;
    if (!cache.valid || !configuration->isSharedWith(cache.source)) {
        cache.plan = read(configuration);
        // This copy keeps the storage in use, so its address can't be reused by another
        // dictionary, and an edit elsewhere detaches from it and is noticed as a change.
        cache.source = *configuration;
        cache.valid = true;
        return cache.plan;
    }
    // The limit is refreshed in a copy, so the cached plan stays as it was read.
    NumberPlan plan = cache.plan;
    // The user defaults may have changed since.
    if (!plan.limitConfigured)
        plan.limit = QKTelephonyDiallingPlan::internalNumberLengthLimitForConnectionDescription(configuration);
    return plan;
}

} // namespace qktelephony_detail

using namespace qktelephony_detail;

namespace {

// The prefix forms of the connection: null only when the prefix and the local prefix
// are both absent.
std::optional<QString> prefixForm(const Dictionary* configuration, const QString& prefixKey, bool include, bool withLocal)
{
    const auto prefix = optionalStringFor(configuration, prefixKey);
    const auto local = optionalStringFor(configuration, key::localCallPrefix);
    // With no prefix but local "0", the form with the local prefix is "0" and the one without it
    // is an empty, non-null string.
    if (!prefix && !local)
        return std::nullopt;
    const QString p = prefix.value_or(QString());
    const QString l = local.value_or(QString());
    return withLocal ? withLocalDialPrefix(p, l, include) : withoutLocalDialPrefix(p, l, include);
}

} // namespace

std::optional<QString> QKTelephonyDiallingPlan::countryCode(const Dictionary* configuration)
{
    return optionalStringFor(configuration, key::countryCode);
}

std::optional<QString> QKTelephonyDiallingPlan::areaCode(const Dictionary* configuration)
{
    return optionalStringFor(configuration, key::areaCode);
}

std::optional<QString> QKTelephonyDiallingPlan::phoneLineNumber(const Dictionary* configuration)
{
    // The phone line number is stored under the company code key, and the extension below under
    // the device code key. NumberPlan uses the name companyCode for the former.
    return optionalStringFor(configuration, key::companyCode);
}

std::optional<QString> QKTelephonyDiallingPlan::extensionNumber(const Dictionary* configuration)
{
    return optionalStringFor(configuration, key::deviceCode);
}

std::optional<QString> QKTelephonyDiallingPlan::internationalDialPrefix(const Dictionary* configuration)
{
    return optionalStringFor(configuration, key::internationalCallPrefix);
}

std::optional<QString> QKTelephonyDiallingPlan::longDistanceDialPrefix(const Dictionary* configuration)
{
    return optionalStringFor(configuration, key::longDistanceCallPrefix);
}

std::optional<QString> QKTelephonyDiallingPlan::localDialPrefix(const Dictionary* configuration)
{
    return optionalStringFor(configuration, key::localCallPrefix);
}

std::optional<QString> QKTelephonyDiallingPlan::internationalDialPrefixWithLocalDialPrefix(const Dictionary* configuration, bool include)
{
    return prefixForm(configuration, key::internationalCallPrefix, include, true);
}

std::optional<QString> QKTelephonyDiallingPlan::internationalDialPrefixWithoutLocalDialPrefix(const Dictionary* configuration, bool include)
{
    return prefixForm(configuration, key::internationalCallPrefix, include, false);
}

std::optional<QString> QKTelephonyDiallingPlan::longDistanceDialPrefixWithLocalDialPrefix(const Dictionary* configuration, bool include)
{
    return prefixForm(configuration, key::longDistanceCallPrefix, include, true);
}

std::optional<QString> QKTelephonyDiallingPlan::longDistanceDialPrefixWithoutLocalDialPrefix(const Dictionary* configuration, bool include)
{
    return prefixForm(configuration, key::longDistanceCallPrefix, include, false);
}

bool QKTelephonyDiallingPlan::useInternationalDialingForAllExternalCalls(const Dictionary* configuration)
{
    return truthValueFor(configuration, key::useInternationalDialingForAllExternalCalls);
}

bool QKTelephonyDiallingPlan::useLongDistanceDialingForAllExternalCalls(const Dictionary* configuration)
{
    // This switch is stored as alwaysDialAreaCode, the same key that NumberPlan::read puts in its
    // field of that name.
    return truthValueFor(configuration, key::alwaysDialAreaCode);
}

// The stored switch is phrased the other way round, so its value is negated: a stored true gives
// false. The dictionary wins over the user defaults, and with neither the answer is true.
bool QKTelephonyDiallingPlan::expandInternalNumbersForLookup(const Dictionary* configuration)
{
    const QString name = key::DoNotExpandInternalNumbersForLookup;
    if (configuration && configuration->contains(name))
        return !configuration->value(name).boolValue();
    const Value fallback = velmor::UserDefaults::standard().objectForKey(name);
    if (!fallback.isNull())
        return !fallback.boolValue();
    return true;
}

QKTelephonyNumberFormat QKTelephonyDiallingPlan::expectedFormatInAmbiguousCases(const Dictionary* configuration,
                                                                                const velmor::Object* caller)
{
    const char* label = "(01) ->%@";
    QKTelephonyNumberFormat result = QKTelephonyNumberFormat_Unspecified;
    if (configuration) {
        auto it = configuration->constFind(key::expectedNumberSignallingFormat);
        // The standard format is looked up only if no expected format is stored. The label merely
        // shows in the trace whether either key was found.
        if (it == configuration->constEnd())
            it = configuration->constFind(key::standardNumberSignallingFormat);
        if (it != configuration->constEnd()) {
            label = "(02) ->%@";
            result = QKTelephonyNumberConverter::numberFormatForIntegerValue(it->integerValue());
        }
    }
    traceInstance(caller, "expectedFormatInAmbiguousCases", 5, [&](const QKLog::Traced& trace) {
        trace.logUsingFormat(QString::fromLatin1(label), QKTelephonyNumberConverter::descriptionOfNumberFormat(result));
    });
    return result;
}

std::uint32_t QKTelephonyDiallingPlan::internalNumberLengthLimitForConnectionDescription(const Dictionary* configuration)
{
    const QString name = key::LocalNumberLengthLimit;
    Value limit;
    if (configuration)
        limit = configuration->value(name);
    // A null value in the dictionary counts like a missing key and leads on to the user defaults.
    if (limit.isNull())
        limit = velmor::UserDefaults::standard().objectForKey(name);
    if (limit.isNull())
        return 0;
    const std::int64_t value = limit.integerValue();
    // A negative limit is raised to 0 before the unsigned conversion, which would otherwise turn
    // -1 into 4294967295.
    return value < 0 ? 0 : static_cast<std::uint32_t>(value);
}
