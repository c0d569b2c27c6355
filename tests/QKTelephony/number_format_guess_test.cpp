// The guess of a number's format from its first characters, its length and the line's
// dial prefixes, where the expected format settles what the number alone cannot.
#include "number_test_support.h"

#include "QKTelephony/QKTelephonyNumberConverter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace numbers_test;

namespace {

// The table test picks the guess's trace lines by this operation name, so it has to match the
// traced name exactly.
constexpr const char* kGuess = "probableNumberFormatOf:forConnectionDescription:expectedFormatInAmbiguousCases:";

// None leads to a null description in the call; the other values are the example plan or variants
// of it that steer the guess.
enum class Plan { None, Example, EmptyLocalPrefix, IncludeConsistent, Preferred11, Preferred5, Preferred0 };

// Builds a separate description for each row. With no default label, compilers can warn when a new
// enumerator lacks a case; the final return covers values outside the enumeration.
std::optional<velmor::Dictionary> planFor(Plan plan)
{
    switch (plan) {
    case Plan::None: return std::nullopt;
    case Plan::Example: return examplePlan();
    case Plan::EmptyLocalPrefix: return examplePlanWith({{"localCallPrefix", ""}});
    case Plan::IncludeConsistent:
        return examplePlanWith({{"longDistanceCallPrefix", "00"},
                                {"internationalCallPrefix", "000"},
                                {"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix", "YES"}});
    case Plan::Preferred11: return examplePlanWith({{"preferredNonDialingNumberSignallingFormat", 11}});
    case Plan::Preferred5: return examplePlanWith({{"preferredNonDialingNumberSignallingFormat", "5"}});
    case Plan::Preferred0: return examplePlanWith({{"preferredNonDialingNumberSignallingFormat", 0}});
    }
    return std::nullopt;
}

// One input with its plan and the label of the branch that must decide. The member expected is an
// argument of the guess; the outcome to check against is result.
struct GuessCase {
    const char* input; // nullptr: a null number
    Plan plan;
    QKTelephonyNumberFormat expected;
    QKTelephonyNumberFormat result;
    const char* label;
};

constexpr auto kUnspecified = QKTelephonyNumberFormat_Unspecified;
constexpr auto kPhoneBook = QKTelephonyNumberFormat_PhoneBook;

} // namespace

TEST(NumberFormatGuess, ByFirstCharactersLengthAndPrefixes)
{
    const GuessCase cases[] = {
        {nullptr, Plan::Example, kUnspecified, QKTelephonyNumberFormat_NoNumber, "(00)"},
        {"", Plan::Example, kUnspecified, QKTelephonyNumberFormat_NoNumber, "(01)"},
        {"abc", Plan::Example, kUnspecified, QKTelephonyNumberFormat_NoNumber, "(01)"},
        {"+", Plan::Example, kPhoneBook, QKTelephonyNumberFormat_NoNumber, "(01)"},
        {"+49 30 555", Plan::Example, kUnspecified, QKTelephonyNumberFormat_International, "(02)"},
        {"+49 30 555", Plan::Example, kPhoneBook, QKTelephonyNumberFormat_International, "(02)"},
        {"*21#", Plan::Example, kUnspecified, QKTelephonyNumberFormat_Dialable, "(03)"},
        {"#31#", Plan::Example, kPhoneBook, QKTelephonyNumberFormat_Dialable, "(03)"},
        // A short number without a tested prefix is an extension, whatever is expected.
        {"56", Plan::Example, kUnspecified, QKTelephonyNumberFormat_InternalExtension, "(21)"},
        {"56", Plan::Example, kPhoneBook, QKTelephonyNumberFormat_InternalExtension, "(21)"},
        {"0123", Plan::Example, kUnspecified, QKTelephonyNumberFormat_Dialable, "(41)"},
        {"0123", Plan::Example, kPhoneBook, QKTelephonyNumberFormat_PhoneBook, "(30)"},
        {"030555666", Plan::Example, kUnspecified, QKTelephonyNumberFormat_Dialable, "(41)"},
        {"555666", Plan::Example, kUnspecified, QKTelephonyNumberFormat_InternalExtension, "(61)"},
        {"555666", Plan::Example, QKTelephonyNumberFormat(7), QKTelephonyNumberFormat(7), "(30)"}, // used unchecked
        {"555666", Plan::Preferred11, kUnspecified, QKTelephonyNumberFormat_PhoneBook, "(50)"},
        {"555666", Plan::Preferred5, kUnspecified, QKTelephonyNumberFormat_Unknown, "(50)"},
        {"555666", Plan::Preferred0, kUnspecified, QKTelephonyNumberFormat_InternalExtension, "(61)"},
        {"555666", Plan::EmptyLocalPrefix, kUnspecified, QKTelephonyNumberFormat_Dialable, "(60)"},
        {"56", Plan::EmptyLocalPrefix, kUnspecified, QKTelephonyNumberFormat_InternalExtension, "(21)"},
        {"56", Plan::IncludeConsistent, kUnspecified, QKTelephonyNumberFormat_InternalExtension, "(20)"},
        {"0123", Plan::IncludeConsistent, kUnspecified, QKTelephonyNumberFormat_Dialable, "(40)"},
        {"555666", Plan::IncludeConsistent, kUnspecified, QKTelephonyNumberFormat_InternalExtension, "(61)"},
        // Without a configuration only the expected format can decide.
        {"56", Plan::None, kUnspecified, QKTelephonyNumberFormat_Unknown, "(11)"},
        {"56", Plan::None, kPhoneBook, QKTelephonyNumberFormat_PhoneBook, "(10)"},
        {"+49 30 555", Plan::None, kUnspecified, QKTelephonyNumberFormat_International, "(02)"},
        // Only what follows the last colon counts.
        {"tel:+49 30 555", Plan::Example, kUnspecified, QKTelephonyNumberFormat_International, "(02)"},
    };
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.input ? c.input : "(null)") << ", plan " << static_cast<int>(c.plan) << ", expected "
                                        << c.expected);
        // Kept in a local for the whole pass, since the call gets a pointer into it; an empty
        // optional becomes a null description.
        const auto plan = planFor(c.plan);
        // A null pointer becomes an absent number, not an empty one. Both end as NoNumber, yet by
        // different branches: (00) for the first and (01) for the second.
        const std::optional<QString> input = c.input ? std::optional<QString>(QString::fromUtf8(c.input)) : std::nullopt;
        TraceCapture trace(3);
        EXPECT_EQ(QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(
                      input, plan ? &*plan : nullptr, c.expected),
                  c.result);
        const QStringList lines = trace.linesOf(kGuess);
        // Guards first() against an empty list. Being fatal, it ends the whole test, so later rows
        // stay unchecked after such a failure.
        ASSERT_EQ(lines.size(), 1);
        // The label proves the branch and not just the result: 56 is an extension both by (20) and
        // by (21), depending on the plan.
        EXPECT_THAT(lines.first().toStdString(), testing::HasSubstr(std::string(c.label) + " expectedFormatInAmbiguousCases="));
    }
}

// The returned formats are ignored, as only the wording of the lines counts here. An absent number
// is written as (null), which keeps it distinct from an empty one.
TEST(NumberFormatGuess, TraceLineNamesExpectedFormatInputAndResult)
{
    const velmor::Dictionary plan = examplePlan();
    TraceCapture trace(3);
    QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(QStringLiteral("0123"), &plan,
                                                                                                             kPhoneBook);
    QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescriptionExpectedFormatInAmbiguousCases(std::nullopt, &plan,
                                                                                                             kUnspecified);
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral(
        "(30) expectedFormatInAmbiguousCases=QKTelephonyNumberFormat_PhoneBook, \"0123\" -> \"QKTelephonyNumberFormat_PhoneBook\"")));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral(
        "(00) expectedFormatInAmbiguousCases=QKTelephonyNumberFormat_Unspecified, \"(null)\" -> \"QKTelephonyNumberFormat_NoNumber\"")));
}

TEST(NumberFormatGuess, ClassFormsChooseDescriptionAndExpectedFormat)
{
    const velmor::Dictionary plan = examplePlan();
    // With the plan: a long number without prefix on a line with an outside-line prefix.
    EXPECT_EQ(QKTelephonyNumberConverter::probableNumberFormatOfForConnectionDescription(QStringLiteral("555666"), &plan),
              QKTelephonyNumberFormat_InternalExtension);
    // Without one: only the expected format decides.
    EXPECT_EQ(QKTelephonyNumberConverter::classProbableNumberFormatOf(QStringLiteral("555666")), QKTelephonyNumberFormat_Unknown);
    // Without a description the expectation is taken as the answer: the same 555666 that was
    // Unknown above is now a phone book number.
    EXPECT_EQ(QKTelephonyNumberConverter::classProbableNumberFormatOfExpectedFormatInAmbiguousCases(QStringLiteral("555666"), kPhoneBook),
              QKTelephonyNumberFormat_PhoneBook);
}
