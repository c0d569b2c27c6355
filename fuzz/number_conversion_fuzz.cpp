// Extraction, format guess, conversion and "(0)" removal over arbitrary numbers and
// arbitrary dialling plans. None may crash, read outside a string or break the shape of
// its result.
//
// Input, as text so that seeds stay readable:
//   line 1: source format, destination format, expected format, include capability
//   line 2: the number
//   then:   key=value lines of the configuration ("i:123" an integer, "b:1" a boolean)
#include "QKTelephony/QKTelephonyConfigurationSource.h"
#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include "fuzz_check.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

using velmor::fuzz::check;

namespace {

// Hands the converter the fuzzed dictionary and flag as they are, so its instance methods work on
// the same dialling plan as the static calls that are given `&configuration`.
class FuzzConnection : public QKTelephonyConfigurationSource {
public:
    FuzzConnection(velmor::Dictionary configuration, bool include)
        : m_configuration(std::make_shared<const velmor::Dictionary>(std::move(configuration))),
          m_include(include)
    {}
    std::shared_ptr<const velmor::Dictionary> configurationSnapshot() const override { return m_configuration; }
    bool longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const override { return m_include; }

private:
    std::shared_ptr<const velmor::Dictionary> m_configuration;
    bool m_include;
};

// ASCII digits only: QChar::isDigit() would also accept the digits of other scripts, which must
// not come through an extraction.
bool isDiallingCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#';
}

void checkExtraction(const QString& text, const QString& result, bool keepLeadingPlus)
{
    // Extraction may drop characters but never add them. A plus passes only at index 0 and only
    // when it is to be kept: "+4930" holds with `keepLeadingPlus` and fails without it, and
    // "49+30" fails either way.
    check(result.size() <= text.size());
    for (qsizetype i = 0; i < result.size(); ++i)
        check(isDiallingCharacter(result[i]) || (keepLeadingPlus && i == 0 && result[i] == u'+'));
}

velmor::Value valueFor(const QByteArray& text)
{
    // The prefix picks the type and the rest never fails to read: "i:12x" becomes 0, because
    // toLongLong() gives 0 for text that is no number, and "b:" followed by anything but "1" is
    // false.
    if (text.startsWith("i:"))
        return velmor::Value(text.mid(2).toLongLong());
    if (text.startsWith("b:"))
        return velmor::Value(text.mid(2) == "1");
    return velmor::Value(QString::fromUtf8(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // value() gives an empty array for a missing line or word, so short input still runs: absent
    // formats read as 0, the flag as false and the number as empty.
    const QList<QByteArray> lines = velmor::fuzz::bytesOf(data, size).split('\n');
    const QList<QByteArray> head = lines.value(0).split(' ');
    const auto source = QKTelephonyNumberFormat(head.value(0).toInt());
    const auto destination = QKTelephonyNumberFormat(head.value(1).toInt());
    const auto expected = QKTelephonyNumberFormat(head.value(2).toInt());
    const bool include = head.value(3) == "1";
    const QString number = QString::fromUtf8(lines.value(1));

    velmor::Dictionary configuration;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf('=');
        // Skips a line without "=" (-1) and one with an empty key (0). The first "=" splits the
        // line, so "a=b=c" stores "b=c" under "a".
        if (equals > 0)
            configuration.insert(QString::fromUtf8(lines[i].left(equals)), valueFor(lines[i].mid(equals + 1)));
    }

    for (const bool keep : {true, false})
        checkExtraction(number, QKTelephonyNumberConverter::extractNumberFromInputString(number, keep), keep);

    const QKTelephonyNumberFormat guessed =
        QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(number, &configuration,
                                                                                                                 expected);
    // Without an expected format to fall back on, the guess must settle on a format that
    // numberFormatForIntegerValue() maps to itself. With another expected format, which may be any
    // integer from the input, the guess is not checked.
    if (expected == QKTelephonyNumberFormat_Unspecified)
        check(guessed != QKTelephonyNumberFormat_Unspecified &&
              QKTelephonyNumberConverter::numberFormatForIntegerValue(guessed) == guessed);
    QKTelephonyNumberConverter::classProbableNumberFormatOfExpectedFormatInAmbiguousCases(number, expected);

    QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(number, source, destination, &configuration);
    QKTelephonyNumberConverter::numberByConvertingToForConnectionDescriptionExpectedFormatInAmbiguousCases(number, destination,
                                                                                                           &configuration, expected);
    // The same conversion with no configuration at all, which must not crash either.
    QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(number, source, destination, nullptr);

    // Takes a copy of the dictionary, so `configuration` stays filled for the dialling plan calls
    // at the end.
    const auto connection = std::make_shared<FuzzConnection>(configuration, include);
    const QKTelephonyNumberConverter converter{connection};
    converter.internationalNumberForInternalExtensionNumber(number);
    converter.phoneBookNumberForInternalExtensionNumber(number);
    converter.dialableNumberForNumber(number);
    converter.noPrefixesNumberForNumber(number);
    converter.numberByConvertingTo(number, destination);

    // The removal takes out one "(...)" span or nothing: the result is the number with
    // `cut` characters from some "(" through a ")" left out.
    const QString removed = QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(number, connection.get());
    if (removed != number) {
        check(removed.size() < number.size());
        const qsizetype cut = number.size() - removed.size();
        qsizetype prefix = 0; // common prefix
        // The bound on `removed` is enough for both strings, since it was just checked to be the
        // shorter one.
        while (prefix < removed.size() && removed[prefix] == number[prefix])
            ++prefix;
        qsizetype suffix = 0; // common suffix
        while (suffix < removed.size() && removed[removed.size() - 1 - suffix] == number[number.size() - 1 - suffix])
            ++suffix;
        bool found = false;
        // A cut at `start` explains the result when the `start` characters before it lie in the
        // common prefix and the rest of `removed` in the common suffix. Several starts can fit:
        // "1(0)(2" turned into "1(2" has cut 3, prefix 2 and suffix 2, so 1 and 2 are tried. Start
        // 1 matches, with "(" at 1 and ")" at 3, while the prefix alone would have pointed at the
        // "0". `start` is at most removed.size(), which keeps start + cut - 1 inside `number`.
        for (qsizetype start = removed.size() - suffix; start <= prefix && !found; ++start)
            found = number[start] == u'(' && number[start + cut - 1] == u')';
        check(found);
    }

    QKTelephonyDiallingPlan::expectedFormatInAmbiguousCases(&configuration, nullptr);
    QKTelephonyDiallingPlan::internationalDialPrefixWithLocalDialPrefix(&configuration, include);
    QKTelephonyDiallingPlan::longDistanceDialPrefixWithoutLocalDialPrefix(&configuration, include);
    return 0;
}
