// The converter's routes: the instance operations, which convert against the
// connection's configuration, and the class operations that guess before converting.
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonyNumberPlan_p.h"

using namespace qktelephony_detail;
using velmor::Dictionary;

namespace {

using Snapshot = std::shared_ptr<const Dictionary>;

// One trace line of a route: a text in front (built by `lead` only when the line is
// written), then input and result, each between double quotes, joined by " -> ", then an
// optional remark.
template <class Lead>
void traceRoute(const velmor::Object* self, const char* operation, int level, Lead lead, const std::optional<QString>& input,
                const QString& result, const char* remark = "")
{
    // The four arguments fill the format in order: lead, input and result for the three %@, remark
    // for %s. With no lead, input 123, result 456 and no remark, the line reads "123" -> "456". An
    // absent input is handed on as an empty optional, not turned into an empty string first.
    const auto write = [&](const QKLog::Traced& trace) {
        trace.logUsingFormat(QStringLiteral("%@\"%@\" -> \"%@\"%s"), lead(), input, result, remark);
    };
    // A null self marks a class operation, which has no instance to name in the trace.
    if (self)
        traceInstance(self, operation, level, write);
    else
        traceClass(operation, level, write);
}

// Lead for lines that start directly with the quoted input. Its function pointer type is also the
// default Lead of bindConnection.
QString noLead()
{
    return {};
}

// Returns a closure instead of a finished text, so the format's description is put together only
// when the closure is called. The format is captured by value because the closure outlives this
// function's parameter.
auto expectedLead(QKTelephonyNumberFormat expected)
{
    // The explicit QString return type matters: where Qt's string builder is enabled, + yields a
    // lazy expression that refers to its operands, and returning that would leave it pointing at
    // destroyed temporaries.
    return [expected]() -> QString {
        return QStringLiteral("expectedFormatInAmbiguousCases=") + QKTelephonyNumberConverter::descriptionOfNumberFormat(expected) +
               QStringLiteral(", ");
    };
}

// Counterpart of expectedLead for the destination. Both texts end in a comma and a space, so they
// can be placed one after the other in front of the quoted input.
auto destinationLead(QKTelephonyNumberFormat destination)
{
    return [destination]() -> QString {
        return QStringLiteral("destinationFormat=") + QKTelephonyNumberConverter::descriptionOfNumberFormat(destination) +
               QStringLiteral(", ");
    };
}

// Begins with a space because the trace format puts the remark directly after the closing quote of
// the result.
constexpr const char* kNoConnection = " (no connection is available)";

// The configuration of the converter's connection for one operation, or null after
// writing the operation's line for a missing connection.
struct Bound {
    // Owning pointer, held for the length of the operation. The converter itself has only a weak
    // reference, so without this the connection could go away halfway through.
    std::shared_ptr<const QKTelephonyConfigurationSource> connection;
    // Owns the dictionary that the conversion and dialling plan functions receive as a raw
    // pointer, so a Bound must stay in scope until the last of those calls has returned.
    Snapshot configuration;

    // Tests the connection alone. A connection that hands out a null snapshot still counts as
    // bound, and the route then goes on with a null configuration.
    explicit operator bool() const { return connection != nullptr; }
};

// The failedResult text serves only the trace line; the caller must still test the returned Bound
// and return its own failure value. The lead is passed in so that the failure line starts like the
// operation's normal line.
template <class Lead = decltype(&noLead)>
Bound bindConnection(const QKTelephonyNumberConverter* self, const char* operation, const std::optional<QString>& input,
                     Lead lead = &noLead, const QString& failedResult = {})
{
    // The weak reference is locked once here, and the rest of the operation uses this pointer, so
    // a later setConnection does not switch connections in the middle of a route.
    Bound bound{self->connection(), nullptr};
    if (!bound.connection) {
        traceRoute(self, operation, 8, lead, input, failedResult, kNoConnection);
        return bound;
    }
    // Taken once per operation: guess, expected format and conversion all work from this one
    // dictionary and cannot mix two configurations.
    bound.configuration = bound.connection->configurationSnapshot();
    return bound;
}

// Cross-cast from the configuration interface to the object base. It gives null when the
// connection is not such an object or is missing. The pointer is borrowed and valid only as long
// as the Bound lives.
const velmor::Object* connectionObject(const Bound& bound)
{
    return dynamic_cast<const velmor::Object*>(bound.connection.get());
}

// A route between two given formats, written at level 8.
QString convertRoute(const QKTelephonyNumberConverter* self, const char* operation, const std::optional<QString>& number,
                     QKTelephonyNumberFormat source, QKTelephonyNumberFormat destination)
{
    // On a missing connection the trace line is already written when this returns, so the caller
    // only hands back a null string.
    const Bound bound = bindConnection(self, operation, number);
    if (!bound)
        return {};
    // No guess takes place: the caller states the source format and the number is taken to be in
    // it, whatever it looks like.
    const QString result = QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(number, source, destination,
                                                                                                        bound.configuration.get());
    traceRoute(self, operation, 8, noLead, number, result);
    return result;
}

// A route to a destination from a guessed source, with the given expected format.
QString guessedRoute(const QKTelephonyNumberConverter* self, const Snapshot& configuration, const char* operation,
                     const std::optional<QString>& number, QKTelephonyNumberFormat destination, QKTelephonyNumberFormat expected)
{
    // Both the guess and the conversion happen in this class operation, which writes its own class
    // line before the instance line below. The snapshot is borrowed from the caller, whose Bound
    // keeps it alive.
    const QString result = QKTelephonyNumberConverter::numberByConvertingToForConnectionDescriptionExpectedFormatInAmbiguousCases(
        number, destination, configuration.get(), expected);
    traceRoute(self, operation, 7, expectedLead(expected), number, result);
    return result;
}

// The same route as guessedRoute, reached through the form without an expected format:
// the connection's expected format is read from the same configuration snapshot.
QString guessedRouteWithConnectionsExpectation(const QKTelephonyNumberConverter* self, const char* operation, const char* innerOperation,
                                               const std::optional<QString>& number, QKTelephonyNumberFormat destination)
{
    // Without a connection only the outer operation is traced, at level 8; the inner one is never
    // reached.
    const Bound bound = bindConnection(self, operation, number);
    if (!bound)
        return {};
    // Read before the guess because it decides the ambiguous numbers. The connection is passed
    // along as an object beside its configuration, and may be null there.
    const QKTelephonyNumberFormat expected =
        QKTelephonyDiallingPlan::expectedFormatInAmbiguousCases(bound.configuration.get(), connectionObject(bound));
    // innerOperation is used only as the name in the trace. The log thus shows the form with an
    // expected format first and then the outer form, as nested calls would, while the connection
    // is bound just once.
    const QString result = guessedRoute(self, bound.configuration, innerOperation, number, destination, expected);
    traceRoute(self, operation, 7, noLead, number, result);
    return result;
}

QString guessedRouteWithExpectation(const QKTelephonyNumberConverter* self, const char* operation, const std::optional<QString>& number,
                                    QKTelephonyNumberFormat destination, QKTelephonyNumberFormat expected)
{
    // Passes the expected format as lead, so that the line for a missing connection shows it as
    // well.
    const Bound bound = bindConnection(self, operation, number, expectedLead(expected));
    if (!bound)
        return {};
    return guessedRoute(self, bound.configuration, operation, number, destination, expected);
}

} // namespace

// Keeps a weak reference only: the converter does not extend the connection's life, and it may be
// built with an empty or already expired one.
QKTelephonyNumberConverter::QKTelephonyNumberConverter(std::weak_ptr<const QKTelephonyConfigurationSource> connection)
    : m_connection(std::move(connection))
{}

std::shared_ptr<const QKTelephonyConfigurationSource> QKTelephonyNumberConverter::connection() const
{
    // Null when no connection was set or when it has been destroyed. A caller should keep the
    // returned pointer while using it, since a second call may give a different answer.
    return m_connection.lock();
}

void QKTelephonyNumberConverter::setConnection(std::weak_ptr<const QKTelephonyConfigurationSource> connection)
{
    // Takes effect from the next operation on; one that has already bound its connection finishes
    // with the old one.
    m_connection = std::move(connection);
}

// ---- International form

QString QKTelephonyNumberConverter::internationalNumberForInternalExtensionNumber(const std::optional<QString>& extension) const
{
    static constexpr const char* operation = "internationalNumberForInternalExtensionNumber:";
    const Bound bound = bindConnection(this, operation, extension);
    if (!bound)
        return {};
    const Dictionary* configuration = bound.configuration.get();
    const auto country = QKTelephonyDiallingPlan::countryCode(configuration);
    // The country code is the one part that cannot be left out: without it the digits after the
    // plus sign would begin with the area code and be read as another country's number.
    if (!country) {
        traceRoute(this, operation, 8, noLead, extension, {}, " (no country code is available)");
        return {};
    }
    // With country code 49, area code 30, line number 1234 and extension 56 the result is
    // +4930123456. An absent area code or line number simply drops out, and an absent extension
    // leaves the number of the line itself.
    const QString result = u'+' + *country + QKTelephonyDiallingPlan::areaCode(configuration).value_or(QString()) +
                           QKTelephonyDiallingPlan::phoneLineNumber(configuration).value_or(QString()) + extension.value_or(QString());
    traceRoute(this, operation, 8, noLead, extension, result);
    return result;
}

QString QKTelephonyNumberConverter::internationalNumberForDialableNumber(const std::optional<QString>& number) const
{
    // The source is fixed as dialable, so the expected format for ambiguous cases plays no part
    // here.
    return convertRoute(this, "internationalNumberForDialableNumber:", number, QKTelephonyNumberFormat_Dialable,
                        QKTelephonyNumberFormat_International);
}

QString QKTelephonyNumberConverter::internationalNumberForPhoneBookNumber(const std::optional<QString>& number) const
{
    return convertRoute(this, "internationalNumberForPhoneBookNumber:", number, QKTelephonyNumberFormat_PhoneBook,
                        QKTelephonyNumberFormat_International);
}

QString QKTelephonyNumberConverter::internationalNumberForNumber(const std::optional<QString>& number) const
{
    // The first name is this operation's own; the second is the form with an expected format,
    // under which the inner step is traced.
    return guessedRouteWithConnectionsExpectation(
        this, "internationalNumberForNumber:", "internationalNumberForNumber:expectedFormatInAmbiguousCases:", number,
        QKTelephonyNumberFormat_International);
}

QString QKTelephonyNumberConverter::internationalNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                               QKTelephonyNumberFormat expected) const
{
    // The caller's expected format is used as given, and the connection's own setting is not
    // consulted.
    return guessedRouteWithExpectation(this, "internationalNumberForNumber:expectedFormatInAmbiguousCases:", number,
                                       QKTelephonyNumberFormat_International, expected);
}

// ---- Phone-book form

QString QKTelephonyNumberConverter::phoneBookNumberForInternalExtensionNumber(const std::optional<QString>& extension) const
{
    static constexpr const char* operation = "phoneBookNumberForInternalExtensionNumber:";
    const Bound bound = bindConnection(this, operation, extension);
    if (!bound)
        return {};
    const Dictionary* configuration = bound.configuration.get();
    // With long-distance prefix 0, area code 30, line number 1234 and extension 56 the result is
    // 030123456. Unlike the international form no part is required: if the configuration supplies
    // none of them, the extension comes back alone.
    const QString result = QKTelephonyDiallingPlan::longDistanceDialPrefix(configuration).value_or(QString()) +
                           QKTelephonyDiallingPlan::areaCode(configuration).value_or(QString()) +
                           QKTelephonyDiallingPlan::phoneLineNumber(configuration).value_or(QString()) + extension.value_or(QString());
    traceRoute(this, operation, 8, noLead, extension, result);
    return result;
}

QString QKTelephonyNumberConverter::phoneBookNumberForDialableNumber(const std::optional<QString>& number) const
{
    return convertRoute(this, "phoneBookNumberForDialableNumber:", number, QKTelephonyNumberFormat_Dialable,
                        QKTelephonyNumberFormat_PhoneBook);
}

QString QKTelephonyNumberConverter::phoneBookNumberForInternationalNumber(const std::optional<QString>& number) const
{
    return convertRoute(this, "phoneBookNumberForInternationalNumber:", number, QKTelephonyNumberFormat_International,
                        QKTelephonyNumberFormat_PhoneBook);
}

QString QKTelephonyNumberConverter::phoneBookNumberForNumber(const std::optional<QString>& number) const
{
    // The connection's expected format settles ambiguous input; use the next form to override it
    // for a single call.
    return guessedRouteWithConnectionsExpectation(
        this, "phoneBookNumberForNumber:", "phoneBookNumberForNumber:expectedFormatInAmbiguousCases:", number,
        QKTelephonyNumberFormat_PhoneBook);
}

QString QKTelephonyNumberConverter::phoneBookNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                           QKTelephonyNumberFormat expected) const
{
    return guessedRouteWithExpectation(this, "phoneBookNumberForNumber:expectedFormatInAmbiguousCases:", number,
                                       QKTelephonyNumberFormat_PhoneBook, expected);
}

// ---- Dialable form

QString QKTelephonyNumberConverter::dialableNumberForPhoneBookNumber(const std::optional<QString>& number) const
{
    // Depends on the input really being in phone-book form, since nothing here checks or guesses
    // it. For input of unknown form use dialableNumberForNumber.
    return convertRoute(this, "dialableNumberForPhoneBookNumber:", number, QKTelephonyNumberFormat_PhoneBook,
                        QKTelephonyNumberFormat_Dialable);
}

QString QKTelephonyNumberConverter::dialableNumberForInternationalNumber(const std::optional<QString>& number) const
{
    return convertRoute(this, "dialableNumberForInternationalNumber:", number, QKTelephonyNumberFormat_International,
                        QKTelephonyNumberFormat_Dialable);
}

QString QKTelephonyNumberConverter::dialableNumberForNumber(const std::optional<QString>& number) const
{
    return guessedRouteWithConnectionsExpectation(
        this, "dialableNumberForNumber:", "dialableNumberForNumber:expectedFormatInAmbiguousCases:", number,
        QKTelephonyNumberFormat_Dialable);
}

QString QKTelephonyNumberConverter::dialableNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                          QKTelephonyNumberFormat expected) const
{
    return guessedRouteWithExpectation(this, "dialableNumberForNumber:expectedFormatInAmbiguousCases:", number,
                                       QKTelephonyNumberFormat_Dialable, expected);
}

// ---- Form without prefixes

QString QKTelephonyNumberConverter::noPrefixesNumberForNumber(const std::optional<QString>& number) const
{
    // This form is reached only through a guess; there is no operation here that takes a fixed
    // source format to it.
    return guessedRouteWithConnectionsExpectation(
        this, "noPrefixesNumberForNumber:", "noPrefixesNumberForNumber:expectedFormatInAmbiguousCases:", number,
        QKTelephonyNumberFormat_NoPrefixes);
}

QString QKTelephonyNumberConverter::noPrefixesNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                            QKTelephonyNumberFormat expected) const
{
    return guessedRouteWithExpectation(this, "noPrefixesNumberForNumber:expectedFormatInAmbiguousCases:", number,
                                       QKTelephonyNumberFormat_NoPrefixes, expected);
}

// ---- Any form

QString QKTelephonyNumberConverter::numberByConvertingTo(const std::optional<QString>& number, QKTelephonyNumberFormat destination) const
{
    // The two instance lines do not mention the destination. It appears in the line of the class
    // operation that does the work.
    return guessedRouteWithConnectionsExpectation(
        this, "numberByConverting:to:", "numberByConverting:to:expectedFormatInAmbiguousCases:", number, destination);
}

QString QKTelephonyNumberConverter::numberByConvertingToExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                       QKTelephonyNumberFormat destination,
                                                                                       QKTelephonyNumberFormat expected) const
{
    return guessedRouteWithExpectation(this, "numberByConverting:to:expectedFormatInAmbiguousCases:", number, destination, expected);
}

// ---- Format guess

QKTelephonyNumberFormat QKTelephonyNumberConverter::probableNumberFormatOf(const std::optional<QString>& number) const
{
    // Passes Unspecified instead of reading the connection's expected format, unlike the
    // converting operations above, so the same ambiguous number may be judged differently here.
    // Without a connection the inner call has already traced that and returned Unknown, which this
    // line then repeats.
    const QKTelephonyNumberFormat result =
        probableNumberFormatOfExpectedFormatInAmbiguousCases(number, QKTelephonyNumberFormat_Unspecified);
    traceRoute(this, "probableNumberFormatOf:", 7, noLead, number, descriptionOfNumberFormat(result));
    return result;
}

QKTelephonyNumberFormat
QKTelephonyNumberConverter::probableNumberFormatOfExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                 QKTelephonyNumberFormat expected) const
{
    static constexpr const char* operation = "probableNumberFormatOf:expectedFormatInAmbiguousCases:";
    // The last argument makes the failure line show the description of Unknown, matching the value
    // returned below; the default would show an empty result.
    const Bound bound =
        bindConnection(this, operation, number, expectedLead(expected), descriptionOfNumberFormat(QKTelephonyNumberFormat_Unknown));
    if (!bound)
        return QKTelephonyNumberFormat_Unknown;
    const QKTelephonyNumberFormat result =
        probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(number, bound.configuration.get(), expected);
    traceRoute(this, operation, 7, expectedLead(expected), number, descriptionOfNumberFormat(result));
    return result;
}

// Class version of probableNumberFormatOf. It needs a different C++ name because a static and a
// non-static member cannot share both name and parameters; the trace keeps the common name and
// tells them apart by the null self.
QKTelephonyNumberFormat QKTelephonyNumberConverter::classProbableNumberFormatOf(const std::optional<QString>& number)
{
    const QKTelephonyNumberFormat result =
        classProbableNumberFormatOfExpectedFormatInAmbiguousCases(number, QKTelephonyNumberFormat_Unspecified);
    traceRoute(nullptr, "probableNumberFormatOf:", 7, noLead, number, descriptionOfNumberFormat(result));
    return result;
}

QKTelephonyNumberFormat
QKTelephonyNumberConverter::classProbableNumberFormatOfExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                      QKTelephonyNumberFormat expected)
{
    // The null configuration means the guess has only the number and the expected format to go on,
    // so it can differ from an instance's guess for the same number.
    const QKTelephonyNumberFormat result =
        probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(number, nullptr, expected);
    traceRoute(nullptr, "probableNumberFormatOf:expectedFormatInAmbiguousCases:", 7, expectedLead(expected), number,
               descriptionOfNumberFormat(result));
    return result;
}

QKTelephonyNumberFormat QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescription(const std::optional<QString>& number,
                                                                                                   const Dictionary* configuration)
{
    // Works on the dictionary passed in and needs no connection. The dictionary is borrowed for
    // the call and may be null, as in the class guess above.
    const QKTelephonyNumberFormat result = probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(
        number, configuration, QKTelephonyNumberFormat_Unspecified);
    traceRoute(nullptr, "probableNumberFormatOf:forConnectionDescription:", 7, noLead, number, descriptionOfNumberFormat(result));
    return result;
}

// ---- Conversion from a guessed source

QString QKTelephonyNumberConverter::numberByConvertingToForConnectionDescription(const std::optional<QString>& number,
                                                                                 QKTelephonyNumberFormat destination,
                                                                                 const Dictionary* configuration)
{
    // Guesses directly with Unspecified and does not go through the sibling with an expected
    // format, so that sibling's trace line does not appear for this call.
    const QKTelephonyNumberFormat source = probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(
        number, configuration, QKTelephonyNumberFormat_Unspecified);
    // The conversion must get the same configuration as the guess, because the source format was
    // judged by that configuration.
    const QString result = numberByConvertingFromToForConnectionDescription(number, source, destination, configuration);
    traceRoute(nullptr, "numberByConverting:to:forConnectionDescription:", 7, destinationLead(destination), number, result);
    return result;
}

QString QKTelephonyNumberConverter::numberByConvertingToForConnectionDescriptionExpectedFormatInAmbiguousCases(
    const std::optional<QString>& number, QKTelephonyNumberFormat destination, const Dictionary* configuration,
    QKTelephonyNumberFormat expected)
{
    // This is the common core of the guessed instance routes: guess the source first, then convert
    // from it. The guess is not checked in between, so whatever format it yields goes to the
    // conversion, which has to cope with it.
    const QKTelephonyNumberFormat source =
        probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(number, configuration, expected);
    const QString result = numberByConvertingFromToForConnectionDescription(number, source, destination, configuration);
    // Joins both leads, destination first, so the line starts with destinationFormat=...,
    // expectedFormatInAmbiguousCases=..., before the quoted input. The guessed source is not part
    // of this line.
    traceRoute(
        nullptr, "numberByConverting:to:forConnectionDescription:expectedFormatInAmbiguousCases:", 7,
        [&]() -> QString { return destinationLead(destination)() + expectedLead(expected)(); }, number, result);
    return result;
}
