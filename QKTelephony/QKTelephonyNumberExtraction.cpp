// Cleaning numbers as people write them: the dialling characters of a text, and the
// erroneous "(0)" after the country code of an international number.
#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyNumberPlan_p.h"

using namespace qktelephony_detail;

namespace {

// The characters a telephone dials. Both tests work on single UTF-16 units, as the
// strings' lengths and positions do.
constexpr bool isPhoneDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#';
}

} // namespace

QString QKTelephonyNumberConverter::extractNumberFromInputString(const std::optional<QString>& text, bool keepLeadingPlus)
{
    QString result;
    if (text) {
        // The result is never longer than the text: fill it in place.
        result = QString(text->size(), Qt::Uninitialized);
        QChar* out = result.data();
        qsizetype length = 0;
        for (const QChar ch : *text) {
            const char16_t c = ch.unicode();
            if (isPhoneDigit(c) || (keepLeadingPlus && c == u'+' && length == 0))
                out[length++] = ch;
            else if (c == u':')
                length = 0; // only what follows a scheme or a label counts
        }
        result.truncate(length);
    }
    traceClass("extractNumberFromInputString:keepLeadingPlus:", 6, [&](const QKLog::Traced& trace) {
        trace.logUsingFormat(QStringLiteral("keepLeadingPlus=%@, \"%@\" -> \"%@\""),
                             keepLeadingPlus ? QStringLiteral("YES") : QStringLiteral("NO"), text, result);
    });
    return result;
}

QString QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(const QString& number,
                                                                                     const QKTelephonyConfigurationSource* connection)
{
    static constexpr const char* operation = "removeErroneousZeroPrefixFromInternationalNumber:forConnection:";
    if (!connection) {
        traceClass(operation, 6, [&](const QKLog::Traced& trace) {
            trace.logUsingFormat(QStringLiteral("\"%@\" -> \"%@\" (no connection is available)"), number, number);
        });
        return number;
    }

    const auto snapshot = connection->configurationSnapshot();
    // The international prefix as dialled without an outside line may stand where "+" does.
    const QString prefix = QKTelephonyDiallingPlan::internationalDialPrefixWithoutLocalDialPrefix(
                               snapshot.get(), connection->longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix())
                               .value_or(QString());

    enum class State { Start, InPrefix, BeforeCountryCode, CountryCode, AfterCountryCode, AfterParenthesis, AfterZero };
    State state = State::Start;
    qsizetype expectedInPrefix = 0; // index in `prefix` of the character InPrefix waits for
    QString countryCode;
    qsizetype parenthesis = -1;
    bool stopped = false;

    for (qsizetype i = 0; i < number.size() && !stopped; ++i) {
        const QChar ch = number.at(i);
        const char16_t c = ch.unicode();
        switch (state) {
        case State::Start:
            if (c == u'+') {
                state = State::BeforeCountryCode;
            } else if (!prefix.isEmpty() && ch == prefix.front()) {
                expectedInPrefix = 1;
                state = prefix.size() >= 2 ? State::InPrefix : State::BeforeCountryCode;
            } else if (isPhoneDigit(c)) {
                stopped = true;
            }
            break;
        case State::InPrefix:
            if (ch == prefix.at(expectedInPrefix)) {
                ++expectedInPrefix;
                if (expectedInPrefix == prefix.size())
                    state = State::BeforeCountryCode;
            } else if (!ch.isSpace()) {
                stopped = true;
            }
            break;
        case State::BeforeCountryCode:
            if (ch.isDigit()) {
                countryCode = QString(ch);
                state = State::CountryCode;
            } else if (isPhoneDigit(c)) {
                stopped = true;
            }
            break;
        case State::CountryCode:
            if (ch.isDigit()) {
                countryCode.append(ch);
                if (countryCode == u"39")
                    stopped = true; // there the zero belongs to the number
                else if (countryCode.size() == 3)
                    state = State::AfterCountryCode;
            } else if (c == u'(') {
                parenthesis = i;
                state = State::AfterParenthesis;
            } else if (isPhoneDigit(c)) {
                stopped = true;
            }
            break;
        case State::AfterCountryCode:
            if (c == u'(') {
                parenthesis = i;
                state = State::AfterParenthesis;
            } else if (isPhoneDigit(c)) {
                stopped = true; // a country code has at most three digits
            }
            break;
        case State::AfterParenthesis:
            if (c == u'0')
                state = State::AfterZero;
            else if (!ch.isSpace())
                stopped = true;
            break;
        case State::AfterZero:
            if (c == u')') {
                QString removed = number;
                removed.remove(parenthesis, i - parenthesis + 1);
                return removed;
            }
            if (!ch.isSpace())
                stopped = true;
            break;
        }
    }

    traceClass(operation, stopped ? 8 : 6,
               [&](const QKLog::Traced& trace) { trace.logUsingFormat(QStringLiteral("\"%@\" -> \"%@\""), number, number); });
    return number;
}
