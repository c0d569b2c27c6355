// The connection's dialling plan and number conversion. The readers work on one snapshot
// of the settings and the conversions go through the connection's converter, so callers
// on contact-search threads may use them while the main thread edits the settings.

#include "QKTelephony/QKTelephonyConnection.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"

namespace {

// Calls a converter operation, or gives `fallback` before the converter exists.
template <auto Operation, typename Result, typename... Args>
Result converted(const std::shared_ptr<QKTelephonyNumberConverter>& converter, Result fallback, const Args&... args)
{
    // The operation is a template argument, so each use names one converter method at compile time
    // and the null check exists only here. The fallback also fixes the result type: the
    // operation's result has to convert to it.
    return converter ? ((*converter).*Operation)(args...) : fallback;
}

// The text form of converted(): without a converter the result is a null QString. Callers get a
// plain string, not an optional, so they can't tell a missing converter from an operation that
// itself returned a null string.
template <auto Operation, typename... Args>
QString convertedNumber(const std::shared_ptr<QKTelephonyNumberConverter>& converter, const Args&... args)
{
    return converted<Operation>(converter, QString(), args...);
}

} // namespace

// ---- Dialling plan.

std::optional<QString> QKTelephonyConnection::countryCode() const
{
    // The raw pointer is used within one full expression, so an owner returned by
    // configurationSnapshot() lives until the plan function has returned. Don't keep the pointer
    // in a variable without also keeping the owner. A null snapshot is allowed here: the plan then
    // reports the value as absent.
    return QKTelephonyDiallingPlan::countryCode(configurationSnapshot().get());
}

// An absent setting gives nullopt, while a stored empty text gives an empty string. Callers that
// treat both alike have to do so themselves.
std::optional<QString> QKTelephonyConnection::areaCode() const
{
    return QKTelephonyDiallingPlan::areaCode(configurationSnapshot().get());
}

std::optional<QString> QKTelephonyConnection::phoneLineNumber() const
{
    return QKTelephonyDiallingPlan::phoneLineNumber(configurationSnapshot().get());
}

// This value is the input for internationalNumber() and phoneBookNumber(), so a change in how it
// is read also changes the connection's own number in both forms.
std::optional<QString> QKTelephonyConnection::extensionNumber() const
{
    return QKTelephonyDiallingPlan::extensionNumber(configurationSnapshot().get());
}

// Returns the prefix exactly as stored, whether or not it already contains the local prefix. The
// two variants below settle that question.
std::optional<QString> QKTelephonyConnection::internationalDialPrefix() const
{
    return QKTelephonyDiallingPlan::internationalDialPrefix(configurationSnapshot().get());
}

// The include flag tells whether the stored prefix already starts with the local one. With
// international "00" and local "0", a set flag gives "00" because the "0" is found at the front; a
// cleared flag gives "000".
std::optional<QString> QKTelephonyConnection::internationalDialPrefixWithLocalDialPrefix() const
{
    return QKTelephonyDiallingPlan::internationalDialPrefixWithLocalDialPrefix(
        configurationSnapshot().get(), longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix());
}

// The counterpart for use without an outside line. With international "000", local "0" and the
// flag set, the leading "0" is cut off and "00" remains; with the flag cleared the stored prefix
// comes back unchanged.
std::optional<QString> QKTelephonyConnection::internationalDialPrefixWithoutLocalDialPrefix() const
{
    return QKTelephonyDiallingPlan::internationalDialPrefixWithoutLocalDialPrefix(
        configurationSnapshot().get(), longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix());
}

std::optional<QString> QKTelephonyConnection::longDistanceDialPrefix() const
{
    return QKTelephonyDiallingPlan::longDistanceDialPrefix(configurationSnapshot().get());
}

// Same rule as for the international prefix. A stored "0" with local "0" and a cleared flag
// becomes "00". If only the local prefix is stored, the result is that prefix alone.
std::optional<QString> QKTelephonyConnection::longDistanceDialPrefixWithLocalDialPrefix() const
{
    return QKTelephonyDiallingPlan::longDistanceDialPrefixWithLocalDialPrefix(
        configurationSnapshot().get(), longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix());
}

// Gives nullopt only if the long-distance and the local prefix are both absent. With just a local
// prefix stored, the result is an empty string, not nullopt.
std::optional<QString> QKTelephonyConnection::longDistanceDialPrefixWithoutLocalDialPrefix() const
{
    return QKTelephonyDiallingPlan::longDistanceDialPrefixWithoutLocalDialPrefix(
        configurationSnapshot().get(), longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix());
}

std::optional<QString> QKTelephonyConnection::localDialPrefix() const
{
    return QKTelephonyDiallingPlan::localDialPrefix(configurationSnapshot().get());
}

bool QKTelephonyConnection::useInternationalDialingForAllExternalCalls() const
{
    return QKTelephonyDiallingPlan::useInternationalDialingForAllExternalCalls(configurationSnapshot().get());
}

bool QKTelephonyConnection::useLongDistanceDialingForAllExternalCalls() const
{
    return QKTelephonyDiallingPlan::useLongDistanceDialingForAllExternalCalls(configurationSnapshot().get());
}

// Unlike the two switches above, this one is on by default: with nothing stored in the settings or
// the user defaults it returns true.
bool QKTelephonyConnection::expandInternalNumbersForLookup() const
{
    return QKTelephonyDiallingPlan::expandInternalNumbersForLookup(configurationSnapshot().get());
}

// The connection passes itself along only so that the trace entry can name its caller; the result
// depends on the snapshot alone. It is Unspecified when the settings hold no format.
QKTelephonyNumberFormat QKTelephonyConnection::expectedFormatInAmbiguousCases() const
{
    return QKTelephonyDiallingPlan::expectedFormatInAmbiguousCases(configurationSnapshot().get(), this);
}

// A result of 0 also stands for a limit that is configured nowhere, so callers can't tell the two
// apart. The user defaults are consulted when the snapshot has no limit, so the value can change
// while the settings stay the same.
std::uint32_t QKTelephonyConnection::internalNumberLengthLimit() const
{
    return internalNumberLengthLimitForConnectionDescription(configurationSnapshot().get());
}

// Works on the dictionary it is given and not on this connection's snapshot, so it can answer for
// settings that no connection holds. A null dictionary leaves just the user defaults and then 0.
std::uint32_t QKTelephonyConnection::internalNumberLengthLimitForConnectionDescription(const velmor::Dictionary* configuration)
{
    return QKTelephonyDiallingPlan::internalNumberLengthLimitForConnectionDescription(configuration);
}

// ---- Own number and conversion.

QString QKTelephonyConnection::internationalNumber() const
{
    // The own number is the configured extension sent through the same conversion as a colleague's
    // extension. A missing extension is passed on as nullopt, not caught here, so the converter
    // decides what comes of it.
    return internationalNumberForInternalExtensionNumber(extensionNumber());
}

QString QKTelephonyConnection::internationalNumberForInternalExtensionNumber(const std::optional<QString>& extension) const
{
    // The converter method is named as a template argument, which works only while that name has a
    // single overload. Adding a second overload in the converter would stop this line, and the
    // others like it, from compiling.
    return convertedNumber<&QKTelephonyNumberConverter::internationalNumberForInternalExtensionNumber>(m_numberConverter, extension);
}

QString QKTelephonyConnection::internationalNumberForDialableNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::internationalNumberForDialableNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::internationalNumberForPhoneBookNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::internationalNumberForPhoneBookNumber>(m_numberConverter, number);
}

// No expected format is passed, so whatever decides an ambiguous number has to come from the
// converter itself. The variant below lets the caller decide instead.
QString QKTelephonyConnection::internationalNumberForNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::internationalNumberForNumber>(m_numberConverter, number);
}

// Here the caller supplies the expected format for this one call; the connection's stored setting
// is neither read nor changed by this method.
QString QKTelephonyConnection::internationalNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                          QKTelephonyNumberFormat expected) const
{
    return convertedNumber<&QKTelephonyNumberConverter::internationalNumberForNumberExpectedFormatInAmbiguousCases>(m_numberConverter,
                                                                                                                    number, expected);
}

QString QKTelephonyConnection::phoneBookNumber() const
{
    // Takes the same route as internationalNumber(), with the extension as its start, so both
    // forms of the own number come from one setting.
    return phoneBookNumberForInternalExtensionNumber(extensionNumber());
}

QString QKTelephonyConnection::phoneBookNumberForInternalExtensionNumber(const std::optional<QString>& extension) const
{
    return convertedNumber<&QKTelephonyNumberConverter::phoneBookNumberForInternalExtensionNumber>(m_numberConverter, extension);
}

QString QKTelephonyConnection::phoneBookNumberForDialableNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::phoneBookNumberForDialableNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::phoneBookNumberForInternationalNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::phoneBookNumberForInternationalNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::phoneBookNumberForNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::phoneBookNumberForNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::phoneBookNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                      QKTelephonyNumberFormat expected) const
{
    return convertedNumber<&QKTelephonyNumberConverter::phoneBookNumberForNumberExpectedFormatInAmbiguousCases>(m_numberConverter, number,
                                                                                                                expected);
}

// Before dialling, check the result for emptiness: a connection without a converter gives a null
// string here and not the number that was passed in.
QString QKTelephonyConnection::dialableNumberForPhoneBookNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::dialableNumberForPhoneBookNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::dialableNumberForInternationalNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::dialableNumberForInternationalNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::dialableNumberForNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::dialableNumberForNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::dialableNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                     QKTelephonyNumberFormat expected) const
{
    return convertedNumber<&QKTelephonyNumberConverter::dialableNumberForNumberExpectedFormatInAmbiguousCases>(m_numberConverter, number,
                                                                                                               expected);
}

// Without a converter this too yields a null string; the input is never handed back unconverted as
// a substitute.
QString QKTelephonyConnection::noPrefixesNumberForNumber(const std::optional<QString>& number) const
{
    return convertedNumber<&QKTelephonyNumberConverter::noPrefixesNumberForNumber>(m_numberConverter, number);
}

QString QKTelephonyConnection::noPrefixesNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                       QKTelephonyNumberFormat expected) const
{
    return convertedNumber<&QKTelephonyNumberConverter::noPrefixesNumberForNumberExpectedFormatInAmbiguousCases>(m_numberConverter, number,
                                                                                                                 expected);
}

// The target form is a run-time value here, for callers that choose it from data. The methods
// above fix it by their name.
QString QKTelephonyConnection::numberByConvertingTo(const std::optional<QString>& number, QKTelephonyNumberFormat destination) const
{
    return convertedNumber<&QKTelephonyNumberConverter::numberByConvertingTo>(m_numberConverter, number, destination);
}

QString QKTelephonyConnection::numberByConvertingToExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                  QKTelephonyNumberFormat destination,
                                                                                  QKTelephonyNumberFormat expected) const
{
    // Destination and expected format have the same type, so swapping them would compile without a
    // complaint. The order is destination first, then expected, both here and in the converter.
    return convertedNumber<&QKTelephonyNumberConverter::numberByConvertingToExpectedFormatInAmbiguousCases>(m_numberConverter, number,
                                                                                                            destination, expected);
}

QKTelephonyNumberFormat QKTelephonyConnection::probableNumberFormatOf(const std::optional<QString>& number) const
{
    // There is no text to return here, so the fallback is Unknown. That is a different value from
    // the Unspecified that expectedFormatInAmbiguousCases() gives when nothing is stored; compare
    // with the right one.
    return converted<&QKTelephonyNumberConverter::probableNumberFormatOf>(m_numberConverter, QKTelephonyNumberFormat_Unknown, number);
}

QKTelephonyNumberFormat QKTelephonyConnection::probableNumberFormatOfExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                                    QKTelephonyNumberFormat expected) const
{
    return converted<&QKTelephonyNumberConverter::probableNumberFormatOfExpectedFormatInAmbiguousCases>(
        m_numberConverter, QKTelephonyNumberFormat_Unknown, number, expected);
}
