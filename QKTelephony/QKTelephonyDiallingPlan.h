#pragma once

#include "QKTelephony/QKTelephonyNumberFormat.h"
#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/export.h"

#include "core/key_declaration.h"
#include "core/object.h"
#include "core/value.h"

#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <optional>

// The keys of a line's dialling plan in its connection's configuration. Values are
// strings unless noted; an absent value reads as noted.
namespace QKTelephonyDiallingPlanKey {
// Own country code, digits without "+". Absent: no country code.
inline constexpr QLatin1StringView countryCode{"countryCode"};
// Own area code, without long-distance prefix. Absent: empty.
inline constexpr QLatin1StringView areaCode{"areaCode"};
// The number of the own company's telephone system within the area (its trunk number).
inline constexpr QLatin1StringView companyCode{"companyCode"};
// The own extension.
inline constexpr QLatin1StringView deviceCode{"deviceCode"};
// Prefix for an outside line (the local prefix).
inline constexpr QLatin1StringView localCallPrefix{"localCallPrefix"};
// Prefix for a call to another area.
inline constexpr QLatin1StringView longDistanceCallPrefix{"longDistanceCallPrefix"};
// Prefix for a call to another country.
inline constexpr QLatin1StringView internationalCallPrefix{"internationalCallPrefix"};
// Truth value: the two prefixes above already begin with the local prefix. Absent: NO.
inline constexpr QLatin1StringView longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix{
    "longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"};
// Truth value: a Dialable destination becomes Dialable_International. Absent: NO.
inline constexpr QLatin1StringView useInternationalDialingForAllExternalCalls{"useInternationalDialingForAllExternalCalls"};
// Truth value: a Dialable destination becomes Dialable_LongDistance. Absent: NO.
inline constexpr QLatin1StringView alwaysDialAreaCode{"alwaysDialAreaCode"};
// Truth value: a Dialable destination becomes Dialable_External. Absent: NO.
inline constexpr QLatin1StringView alwaysDialExternally{"alwaysDialExternally"};
// Integer (a number, or a string that begins with one): numbers of at most this many
// characters are internal or short numbers. Absent: the user default of the same name.
inline constexpr QLatin1StringView LocalNumberLengthLimit = velmor::settings::LocalNumberLengthLimit;
// Integer format value: how the telephone system signals ambiguous numbers.
// Absent: standardNumberSignallingFormat.
inline constexpr QLatin1StringView expectedNumberSignallingFormat{"expectedNumberSignallingFormat"};
// Integer format value: fallback of expectedNumberSignallingFormat. Absent: Unspecified.
inline constexpr QLatin1StringView standardNumberSignallingFormat{"standardNumberSignallingFormat"};
// Integer format value: the format of a long number that begins with no dial prefix.
inline constexpr QLatin1StringView preferredNonDialingNumberSignallingFormat{"preferredNonDialingNumberSignallingFormat"};
// Truth value: do not expand internal numbers before a contact lookup. Absent: the user
// default of the same name, else NO.
inline constexpr QLatin1StringView DoNotExpandInternalNumbersForLookup = velmor::settings::DoNotExpandInternalNumbersForLookup;

// The keys above with their types; LocalNumberLengthLimit and
// DoNotExpandInternalNumbersForLookup are declared with the settings they fall back to.
inline constexpr velmor::KeyDeclaration QKTelephonyDiallingPlanKeys[] = {
    {countryCode, velmor::KeyType::Text, velmor::kNoBuiltInValue, "own country code, digits without \"+\""},
    {areaCode, velmor::KeyType::Text, velmor::kNoBuiltInValue, "own area code, without the long-distance prefix"},
    {companyCode, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the own telephone system's number within the area"},
    {deviceCode, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the own extension"},
    {localCallPrefix, velmor::KeyType::Text, velmor::kNoBuiltInValue, "prefix for an outside line"},
    {longDistanceCallPrefix, velmor::KeyType::Text, velmor::kNoBuiltInValue, "prefix for a call to another area"},
    {internationalCallPrefix, velmor::KeyType::Text, velmor::kNoBuiltInValue, "prefix for a call to another country"},
    {longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "the long-distance and international prefixes begin with the local prefix"},
    {useInternationalDialingForAllExternalCalls, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "every external number is dialled in its international form"},
    {alwaysDialAreaCode, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "every external number is dialled with its area code"},
    {alwaysDialExternally, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "every number is dialled as an external one"},
    {expectedNumberSignallingFormat, velmor::KeyType::Integer, velmor::kNoBuiltInValue,
     "how the telephone system signals ambiguous numbers (a number format)"},
    {standardNumberSignallingFormat, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "fallback of expectedNumberSignallingFormat"},
    {preferredNonDialingNumberSignallingFormat, velmor::KeyType::Integer, velmor::kNoBuiltInValue,
     "the number format of a long number that begins with no dial prefix"},
};
} // namespace QKTelephonyDiallingPlanKey

// The connection's dialling-plan readers, over a configuration snapshot (null reads as
// an empty configuration). The connection's operations of the same names forward here
// with its current configuration and, for the prefix forms, its plug-in's capability
// longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix.
//
// "Begins with" means here, as everywhere in number handling, that the prefix is not
// empty and the string starts with it: no string begins with an empty prefix.
class QKTELEPHONY_EXPORT QKTelephonyDiallingPlan {
public:
    QKTelephonyDiallingPlan() = delete;

    // The configured values unchanged; null when absent.
    static std::optional<QString> countryCode(const velmor::Dictionary* configuration);
    static std::optional<QString> areaCode(const velmor::Dictionary* configuration);
    static std::optional<QString> phoneLineNumber(const velmor::Dictionary* configuration); // companyCode
    static std::optional<QString> extensionNumber(const velmor::Dictionary* configuration); // deviceCode
    static std::optional<QString> internationalDialPrefix(const velmor::Dictionary* configuration);
    static std::optional<QString> longDistanceDialPrefix(const velmor::Dictionary* configuration);
    static std::optional<QString> localDialPrefix(const velmor::Dictionary* configuration);

    // The prefixes with and without the outside-line prefix L. Null when both the prefix
    // and L are absent. With L: the prefix itself when `includesLocalDialPrefix` and it
    // begins with L, else L followed by it. Without L: the prefix itself unless
    // `includesLocalDialPrefix` and it begins with L, in which case L is cut off.
    static std::optional<QString> internationalDialPrefixWithLocalDialPrefix(const velmor::Dictionary* configuration,
                                                                             bool includesLocalDialPrefix);
    static std::optional<QString> internationalDialPrefixWithoutLocalDialPrefix(const velmor::Dictionary* configuration,
                                                                                bool includesLocalDialPrefix);
    static std::optional<QString> longDistanceDialPrefixWithLocalDialPrefix(const velmor::Dictionary* configuration,
                                                                            bool includesLocalDialPrefix);
    static std::optional<QString> longDistanceDialPrefixWithoutLocalDialPrefix(const velmor::Dictionary* configuration,
                                                                               bool includesLocalDialPrefix);

    // Truth values of useInternationalDialingForAllExternalCalls and alwaysDialAreaCode.
    static bool useInternationalDialingForAllExternalCalls(const velmor::Dictionary* configuration);
    static bool useLongDistanceDialingForAllExternalCalls(const velmor::Dictionary* configuration);

    // NO when DoNotExpandInternalNumbersForLookup is set in the configuration or, when the
    // configuration does not hold it, in the user defaults; else YES.
    static bool expandInternalNumbersForLookup(const velmor::Dictionary* configuration);

    // expectedNumberSignallingFormat, else standardNumberSignallingFormat, as a format
    // (an undefined value gives Unknown); Unspecified when neither is set. `caller` is
    // the connection the trace line names.
    static QKTelephonyNumberFormat expectedFormatInAmbiguousCases(const velmor::Dictionary* configuration, const velmor::Object* caller);

    // LocalNumberLengthLimit of the configuration, else of the user defaults, read as a
    // 32-bit integer (a string counts by its leading integer: "5abc" is 5, "abc" is 0);
    // negative values and a limit set nowhere give 0.
    static std::uint32_t internalNumberLengthLimitForConnectionDescription(const velmor::Dictionary* configuration);
};
