// The format a number probably has, for numbers that arrive without one.
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonyNumberPlan_p.h"

using namespace qktelephony_detail;

// Sorts a number into a format by a fixed sequence of tests in which the first match decides.
// Leading characters come first because they need no configuration; the length limit and the
// plan's prefixes follow, then the configured preference. The expected format is consulted only
// once the tests before it have failed, so it cannot override a plus sign or a short extension.
// Each outcome carries a label, which the single trace line at the end reports beside the result.
QKTelephonyNumberFormat QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(
    const std::optional<QString>& number, const velmor::Dictionary* configuration, QKTelephonyNumberFormat expected)
{
    const auto decide = [&]() -> std::pair<QKTelephonyNumberFormat, const char*> {
        if (!number)
            return {QKTelephonyNumberFormat_NoNumber, "(00)"};
        // Keeping the plus lets the international test below see it: "tel:+49 30" becomes "+4930",
        // while text without dialling characters becomes empty and counts as NoNumber.
        const QString digits = extractNumberFromInputString(number, true);
        if (digits.isEmpty() || digits == u"+")
            return {QKTelephonyNumberFormat_NoNumber, "(01)"};
        if (digits.front() == u'+')
            return {QKTelephonyNumberFormat_International, "(02)"};
        if (digits.front() == u'*' || digits.front() == u'#')
            return {QKTelephonyNumberFormat_Dialable, "(03)"};
        if (!configuration) {
            if (expected != QKTelephonyNumberFormat_Unspecified)
                return {expected, "(10)"};
            return {QKTelephonyNumberFormat_Unknown, "(11)"};
        }

        const NumberPlan plan = NumberPlan::of(configuration);
        const QString& international = plan.international;
        const QString& longDistance = plan.longDistance;
        const QString& local = plan.local;
        const bool include = plan.include;
        // The limit is inclusive: with 4, "1234" is short and "12345" is not. A limit of 0 makes
        // no number short, since empty input has already returned.
        const bool isShort = static_cast<std::uint64_t>(digits.size()) <= plan.limit;
        // Include YES: the three prefixes are tested; include NO: the local prefix alone.
        const bool beginsWithTestedPrefix =
            include ? beginsWith(digits, international) || beginsWith(digits, longDistance) || beginsWith(digits, local)
                    : beginsWith(digits, local);

        // Must precede the expected format: with limit 3 and local prefix "0", "123" is an
        // extension whatever was expected, but "012" goes on.
        if (isShort && !beginsWithTestedPrefix)
            return {QKTelephonyNumberFormat_InternalExtension, include ? "(20)" : "(21)"};
        if (expected != QKTelephonyNumberFormat_Unspecified)
            return {expected, "(30)"};
        if (beginsWithTestedPrefix)
            return {QKTelephonyNumberFormat_Dialable, include ? "(40)" : "(41)"};
        // A stored 0 (Unspecified) falls through to the tests below, whereas an undefined value
        // such as 99 ends here as Unknown.
        if (plan.preferredNonDialingFormat) {
            const QKTelephonyNumberFormat format = numberFormatForIntegerValue(*plan.preferredNonDialingFormat);
            if (format != QKTelephonyNumberFormat_Unspecified)
                return {format, "(50)"};
        }
        if (local.isEmpty())
            return {QKTelephonyNumberFormat_Dialable, "(60)"};
        return {QKTelephonyNumberFormat_InternalExtension, "(61)"};
    };

    const auto decision = decide();
    const QKTelephonyNumberFormat result = decision.first;
    const char* const label = decision.second;
    traceClass("probableNumberFormatOf:forConnectionDescription:expectedFormatInAmbiguousCases:", 3, [&](const QKLog::Traced& trace) {
        trace.logUsingFormat(QStringLiteral("%s expectedFormatInAmbiguousCases=%@, \"%@\" -> \"%@\""), label,
                             descriptionOfNumberFormat(expected), number, descriptionOfNumberFormat(result));
    });
    return result;
}
