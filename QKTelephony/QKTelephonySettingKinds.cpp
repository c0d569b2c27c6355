/*
 * Compares the stored settings of a connection with the kind of value that the framework expects
 * under each key. One hash maps the keys to kinds; QKTelephonyWrongKindSettings() walks a
 * configuration, looks up each key there, tests the value's type and collects the mismatches with
 * a wording for the log. Nothing is converted or removed, and the content of a string is not
 * parsed here.
 */
#include "QKTelephony/QKTelephonySettingKinds.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"

#include <QHash>

#include <cmath>

using velmor::Value;
using Kind = QKTelephonySettingKind;

namespace {

// Built on the first call and only read afterwards. A setting without an entry is treated as a
// plug-in's own and goes unreported, so a new framework setting needs a line here to be checked.
const QHash<QString, Kind>& settingKinds()
{
    namespace plan = QKTelephonyDiallingPlanKey;
    static const QHash<QString, Kind> kinds = {
        {QKTelephonyConnectionKey::name, Kind::Text},
        {QKTelephonyConnectionKey::connectionID, Kind::Text},
        {QKTelephonyConnectionKey::isActive, Kind::TruthValue},
        {QKTelephonyConnectionKey::isDefault, Kind::TruthValue},
        {QKTelephonyConnectionKey::server, Kind::Text},
        {QKTelephonyConnectionKey::port, Kind::Port},
        {QKTelephonyConnectionKey::username, Kind::Text},
        {QKTelephonyConnectionKey::password, Kind::Text},
        {QKTelephonyConnectionKey::usesRingTone, Kind::TruthValue},
        {QKTelephonyConnectionKey::ringTonePath, Kind::Text},
        {plan::countryCode, Kind::TextOrNumber},
        {plan::areaCode, Kind::TextOrNumber},
        {plan::companyCode, Kind::TextOrNumber},
        {plan::deviceCode, Kind::TextOrNumber},
        {plan::localCallPrefix, Kind::TextOrNumber},
        {plan::longDistanceCallPrefix, Kind::TextOrNumber},
        {plan::internationalCallPrefix, Kind::TextOrNumber},
        {plan::longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix, Kind::TruthValue},
        {plan::useInternationalDialingForAllExternalCalls, Kind::TruthValue},
        {plan::alwaysDialAreaCode, Kind::TruthValue},
        {plan::alwaysDialExternally, Kind::TruthValue},
        {plan::LocalNumberLengthLimit, Kind::Integer},
        {plan::expectedNumberSignallingFormat, Kind::Integer},
        {plan::standardNumberSignallingFormat, Kind::Integer},
        {plan::preferredNonDialingNumberSignallingFormat, Kind::Integer},
        {plan::DoNotExpandInternalNumbersForLookup, Kind::TruthValue},
    };
    return kinds;
}

QString describe(Kind kind)
{
    // There is no default case, so that a compiler can warn when a kind is added without a
    // wording. The empty string below is reached only by a value outside the enumeration.
    switch (kind) {
    case Kind::Text: return QStringLiteral("text");
    case Kind::TextOrNumber: return QStringLiteral("text or a number");
    case Kind::Port: return QStringLiteral("a port number");
    case Kind::TruthValue: return QStringLiteral("a truth value");
    case Kind::Integer: return QStringLiteral("an integer");
    }
    return QString();
}

bool isWholeNumber(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Integer: return true;
    // 5060.0 passes, while 5060.5 truncates to 5060 and fails. The finiteness test is needed
    // because infinity equals its own truncation and would otherwise count as whole.
    case Value::Type::Real: return std::isfinite(value.real()) && std::trunc(value.real()) == value.real();
    default: return false;
    }
}

} // namespace

bool QKTelephonySettingIsOfKind(const Value& value, Kind kind)
{
    const Value::Type type = value.type();
    if (type == Value::Type::Null)
        return true;
    // Bool is not counted as a number: true is accepted only as a truth value, whereas the integer
    // 1 is accepted for every kind except Text.
    const bool isNumber = type == Value::Type::Integer || type == Value::Type::Real;
    switch (kind) {
    case Kind::Text: return type == Value::Type::String;
    case Kind::TextOrNumber: return type == Value::Type::String || isNumber;
    case Kind::Port: return type == Value::Type::String || isWholeNumber(value);
    case Kind::TruthValue: return type == Value::Type::String || type == Value::Type::Bool || isNumber;
    // A fractional number is let through here, unlike for a port: 4.5 passes as Integer and fails
    // as Port.
    case Kind::Integer: return type == Value::Type::String || isNumber;
    }
    return false;
}

std::optional<Kind> QKTelephonySettingKindOf(const QString& key)
{
    // The match is exact, including case, and constFind() adds no entry for an unknown key.
    const auto found = settingKinds().constFind(key);
    if (found == settingKinds().cend())
        return std::nullopt;
    return *found;
}

QList<QKTelephonyWrongKindSetting> QKTelephonyWrongKindSettings(const velmor::Dictionary& configuration)
{
    QList<QKTelephonyWrongKindSetting> wrong;
    for (auto it = configuration.cbegin(); it != configuration.cend(); ++it) {
        const std::optional<Kind> kind = QKTelephonySettingKindOf(it.key());
        // Keys without a kind are passed over, and null values never count as wrong. An array
        // under the server key, for example, is listed with "text" and 5060.5 under the port key
        // with "a port number", while "YES" under the isActive key is not listed.
        if (kind && !QKTelephonySettingIsOfKind(it.value(), *kind))
            wrong.append({it.key(), describe(*kind)});
    }
    return wrong;
}
