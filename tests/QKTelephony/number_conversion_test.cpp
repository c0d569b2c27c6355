// The conversion between number formats, by the worked examples of the dialling plan
// (country 49, area 30, company 1234, outside line 0, long distance 0, international
// 00, limit 5) and its variants. The label of the conversion's trace line names the
// class a number was placed in, so it tells a wrong route that happens to give the
// right string.
#include "number_test_support.h"

#include "QKTelephony/QKTelephonyNumberConverter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace numbers_test;
using testing::HasSubstr;

namespace {

// expectConversion passes this text to linesOf to pick the converter's own lines out of the trace.
// It must match what the converter writes, or the list comes back empty and each case fails there.
constexpr const char* kConvert = "numberByConverting:from:to:forConnectionDescription:";

// Tables name a plan by enumerator, and planFor builds the dictionary when the case runs. A
// failure message prints the enumerator as its position from 0, so "plan 3" is UseInternational;
// inserting one in the middle shifts the numbers after it.
enum class Plan {
    Example,
    AlwaysDialExternally,
    AlwaysDialAreaCode,
    UseInternational,
    UseInternationalAndAreaCode,
    NoCountryCode,
    // Kept apart from NoCountryCode because the expected results differ: without the code a
    // conversion to the international form fails with (02.3), while with the empty code
    // 000331234567 still becomes +331234567.
    EmptyCountryCode,
    EmptyCompanyCode,
    EmptyLocalPrefix,
    IncludeContradicted,          // outside line 9, long distance 0, include YES
    IncludeConsistent,            // long distance 00, international 000, include YES
    IncludeLimitZero,             // as IncludeConsistent with limit 0
    LimitWithLetters,             // LocalNumberLengthLimit "5abc"
    LimitOnlyLetters,             // LocalNumberLengthLimit "abc"
    NoLongDistanceAlwaysAreaCode, // no long-distance prefix, alwaysDialAreaCode
};

// Builds a new dictionary on each call, as the example plan with a few entries replaced, so no
// case can see another's changes. The yes/no settings are spelled differently on purpose of
// coverage: "YES", "yes", "1" and a real true must all switch a setting on for the tables below to
// hold.
velmor::Dictionary planFor(Plan plan)
{
    switch (plan) {
    case Plan::Example: return examplePlan();
    case Plan::AlwaysDialExternally: return examplePlanWith({{"alwaysDialExternally", "YES"}});
    case Plan::AlwaysDialAreaCode: return examplePlanWith({{"alwaysDialAreaCode", "1"}});
    case Plan::UseInternational: return examplePlanWith({{"useInternationalDialingForAllExternalCalls", true}});
    case Plan::UseInternationalAndAreaCode:
        return examplePlanWith({{"useInternationalDialingForAllExternalCalls", "yes"}, {"alwaysDialAreaCode", "YES"}});
    case Plan::NoCountryCode: return examplePlanWith({{"countryCode", nullptr}});
    case Plan::EmptyCountryCode: return examplePlanWith({{"countryCode", ""}});
    case Plan::EmptyCompanyCode: return examplePlanWith({{"companyCode", ""}});
    case Plan::EmptyLocalPrefix: return examplePlanWith({{"localCallPrefix", ""}});
    // With the include setting on, the longer prefixes are expected to start with the outside-line
    // prefix. Here that is 9 while long distance stays 0, so the plan contradicts itself and its
    // conversions must end in (02.4).
    case Plan::IncludeContradicted:
        return examplePlanWith({{"localCallPrefix", "9"}, {"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix", "1"}});
    case Plan::IncludeConsistent:
        return examplePlanWith({{"longDistanceCallPrefix", "00"},
                                {"internationalCallPrefix", "000"},
                                {"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix", "1"}});
    // The limit is a number here and a string in the two plans below, so both kinds of value are
    // read.
    case Plan::IncludeLimitZero:
        return examplePlanWith({{"longDistanceCallPrefix", "00"},
                                {"internationalCallPrefix", "000"},
                                {"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix", "1"},
                                {"LocalNumberLengthLimit", 0}});
    case Plan::LimitWithLetters: return examplePlanWith({{"LocalNumberLengthLimit", "5abc"}});
    case Plan::LimitOnlyLetters: return examplePlanWith({{"LocalNumberLengthLimit", "abc"}});
    // The outside-line prefix goes as well, so a dialled number carries no prefix at all:
    // extension 56 becomes area 30, company 1234 and 56, that is 30123456.
    case Plan::NoLongDistanceAlwaysAreaCode:
        return examplePlanWith({{"longDistanceCallPrefix", nullptr}, {"localCallPrefix", nullptr}, {"alwaysDialAreaCode", "1"}});
    }
    // Every enumerator returns from the switch, so this is reached only by a value cast from
    // outside the enumeration.
    return {};
}

// The tables fill this by position. Source and destination have the same type, so swapping them
// still compiles and quietly tests the opposite conversion.
struct ConversionCase {
    const char* input; // nullptr: a null number
    QKTelephonyNumberFormat source;
    QKTelephonyNumberFormat destination;
    Plan plan;
    const char* result;
    const char* label; // the label of the conversion's last outcome line
};

// Short names keep a case on one line of its table.
constexpr QKTelephonyNumberFormat kUnspecified = QKTelephonyNumberFormat_Unspecified;
constexpr QKTelephonyNumberFormat kInternational = QKTelephonyNumberFormat_International;
constexpr QKTelephonyNumberFormat kPhoneBook = QKTelephonyNumberFormat_PhoneBook;
// This destination leaves the form to the plan's settings, while the three after it ask for a
// fixed one. For extension 56 under the example plan they give 56, then 0123456, 0030123456 and
// 0004930123456.
constexpr QKTelephonyNumberFormat kDialable = QKTelephonyNumberFormat_Dialable;
constexpr QKTelephonyNumberFormat kExternal = QKTelephonyNumberFormat_Dialable_External;
constexpr QKTelephonyNumberFormat kLongDistance = QKTelephonyNumberFormat_Dialable_LongDistance;
constexpr QKTelephonyNumberFormat kDialInternational = QKTelephonyNumberFormat_Dialable_International;
constexpr QKTelephonyNumberFormat kExtension = QKTelephonyNumberFormat_InternalExtension;
constexpr QKTelephonyNumberFormat kNoPrefixes = QKTelephonyNumberFormat_NoPrefixes;
constexpr QKTelephonyNumberFormat kNoPrefixesInternational = QKTelephonyNumberFormat_NoPrefixes_International;

// Converts one number under a fresh trace capture, then checks both the returned string and the
// last trace line. The second check is needed because two classes can lead to the same string:
// 0123456 read as a number of the own area would also give +4930123456.
void expectConversion(const ConversionCase& c)
{
    // The cases run in loops, so failures share the same source lines; this adds the input,
    // formats and plan that tell them apart.
    SCOPED_TRACE(testing::Message() << (c.input ? c.input : "(null)") << " from " << c.source << " to " << c.destination << ", plan "
                                    << static_cast<int>(c.plan));
    const velmor::Dictionary plan = planFor(c.plan);
    // A null number and an empty one must stay distinct, since they fail with different labels,
    // (01) and (02.1).
    const std::optional<QString> input = c.input ? std::optional<QString>(QString::fromUtf8(c.input)) : std::nullopt;
    // The capture has to exist before the conversion runs, or its lines would be missed.
    TraceCapture trace(2);
    EXPECT_EQ(QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(input, c.source, c.destination, &plan),
              QString::fromUtf8(c.result));
    const QStringList lines = trace.linesOf(kConvert);
    // last() may not be called on an empty list. The assertion leaves only this function, so the
    // caller's loop still goes on to the next case.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_THAT(lines.last().toStdString(), HasSubstr(std::string(c.label) + " sourceFormat="));
    // The quotes on both sides make this match the whole result: "56" is not found in "0123456",
    // and a failed conversion must show an empty pair.
    EXPECT_THAT(lines.last().toStdString(), HasSubstr("-> \"" + std::string(c.result) + "\""));
}

} // namespace

// The source states its country and area, so these cases test how much of the number each
// destination keeps and which prefixes it adds. The label is (15) throughout, which leaves the
// result string to show whether the own country, area and company were recognised.
TEST(NumberConversion, FromInternationalForm)
{
    // Take +49 30 1234-56: spaces and hyphen go, then 49, 30 and 1234 match the plan and leave
    // extension 56. The external form is 0, 1234, 56; long distance is 0, 0, 30, 1234, 56;
    // international is 0, 00, 49, 30, 1234, 56. The phone book has no outside line, hence
    // 030123456. With nothing after 1234 there is no extension to dial, so the company is called
    // from outside as 01234.
    const ConversionCase cases[] = {
        {"+49 30 1234-56", kInternational, kDialable, Plan::Example, "56", "(15)"},
        {"+49 30 1234-56", kInternational, kPhoneBook, Plan::Example, "030123456", "(15)"},
        {"+49 30 1234-56", kInternational, kDialInternational, Plan::Example, "0004930123456", "(15)"},
        {"+49 30 1234-56", kInternational, kExternal, Plan::Example, "0123456", "(15)"},
        {"+49 30 1234-56", kInternational, kLongDistance, Plan::Example, "0030123456", "(15)"},
        {"+49 30 1234-56", kInternational, kNoPrefixes, Plan::Example, "30123456", "(15)"},
        {"+49 30 1234-56", kInternational, kNoPrefixesInternational, Plan::Example, "4930123456", "(15)"},
        {"+49 30 1234", kInternational, kDialable, Plan::Example, "01234", "(15)"}, // the company's own number
        {"+49 30 555 666", kInternational, kDialable, Plan::Example, "0555666", "(15)"},
        {"+49 30 555 666", kInternational, kPhoneBook, Plan::Example, "030555666", "(15)"},
        {"+49 40 555 666", kInternational, kDialable, Plan::Example, "0040555666", "(15)"},
        {"+49 40 555 666", kInternational, kNoPrefixes, Plan::Example, "40555666", "(15)"},
        {"+49 40 555 666", kInternational, kPhoneBook, Plan::Example, "040555666", "(15)"},
        {"+33 1 23 45 67 89", kInternational, kDialable, Plan::Example, "00033123456789", "(15)"},
        {"+33 1 23 45 67 89", kInternational, kPhoneBook, Plan::Example, "0033123456789", "(15)"},
        {"+33 1 23 45 67 89", kInternational, kNoPrefixesInternational, Plan::Example, "33123456789", "(15)"},
        {"+33 1 23 45 67 89", kInternational, kInternational, Plan::Example, "+33123456789", "(15)"},
        {"tel:+49 30 555 666", kInternational, kPhoneBook, Plan::Example, "030555666", "(15)"},
        // The source is guessed when not given.
        {"+49 30 555 666", kUnspecified, kPhoneBook, Plan::Example, "030555666", "(15)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// The prefixes overlap: 000331234567 also begins with 00 and with 0. The labels check that the
// longest fitting one is taken: (31) for 000, (35) for 00, (37) for 0, and (39) for an own
// extension.
TEST(NumberConversion, FromDialledForm)
{
    const ConversionCase cases[] = {
        // 0 1234 56 is the own extension 56 dialled from outside; as a number of the own
        // area it would give the same international form.
        {"0123456", kDialable, kInternational, Plan::Example, "+4930123456", "(39)"},
        {"0123456", kDialable, kDialable, Plan::Example, "56", "(39)"},
        {"0555666", kDialable, kInternational, Plan::Example, "+4930555666", "(37)"},
        {"0555666", kDialable, kPhoneBook, Plan::Example, "030555666", "(37)"},
        {"0555666", kDialable, kExternal, Plan::Example, "0555666", "(37)"},
        {"0040555666", kDialable, kInternational, Plan::Example, "+4940555666", "(35)"},
        {"0040555666", kDialable, kPhoneBook, Plan::Example, "040555666", "(35)"},
        {"0040555666", kDialable, kNoPrefixes, Plan::Example, "40555666", "(35)"},
        {"000331234567", kDialable, kInternational, Plan::Example, "+331234567", "(31)"},
        {"000331234567", kDialable, kPhoneBook, Plan::Example, "00331234567", "(31)"},
        {"000331234567", kLongDistance, kNoPrefixesInternational, Plan::Example, "331234567", "(31)"},
        // An own-country number dialled internationally, then an own-area one.
        {"00049305556667", kDialable, kPhoneBook, Plan::Example, "0305556667", "(37)"},
        {"00049405556667", kDialInternational, kPhoneBook, Plan::Example, "0405556667", "(35)"},
        // Without the outside-line prefix a number is internal, whatever its length.
        {"77", kDialable, kInternational, Plan::Example, "+4930123477", "(39)"},
        {"777777", kDialable, kInternational, Plan::Example, "+49301234777777", "(39)"},
        {"*21#", kDialable, kDialable, Plan::Example, "*21#", "(39)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// Phone-book numbers carry no outside-line digit, so a leading 0 means long distance here, where
// in a dialled number it means the outside line. The digits left after prefix, country and area
// decide the class.
TEST(NumberConversion, FromPhoneBookForm)
{
    // With limit 5, 56 and 999 are short enough to be extensions and get 1234 in front in the
    // international form, while the six digits of 555666 are a public number of area 30. 0049 40
    // 555666 starts with the own country, so it ends in the same class as 040 555666, (25), and
    // not in the foreign one, (21).
    const ConversionCase cases[] = {
        {"030 555666", kPhoneBook, kDialable, Plan::Example, "0555666", "(29)"},
        {"030 555666", kPhoneBook, kInternational, Plan::Example, "+4930555666", "(29)"},
        {"040 555666", kPhoneBook, kDialable, Plan::Example, "0040555666", "(25)"},
        {"040 555666", kPhoneBook, kDialInternational, Plan::Example, "0004940555666", "(25)"},
        {"040 555666", kPhoneBook, kInternational, Plan::Example, "+4940555666", "(25)"},
        {"0033 1234567", kPhoneBook, kDialable, Plan::Example, "000331234567", "(21)"},
        {"0033 1234567", kPhoneBook, kInternational, Plan::Example, "+331234567", "(21)"},
        {"0049 40 555666", kPhoneBook, kInternational, Plan::Example, "+4940555666", "(25)"},
        {"555666", kPhoneBook, kDialable, Plan::Example, "0555666", "(29)"},
        {"030 1234 56", kPhoneBook, kDialable, Plan::Example, "56", "(28)"},
        {"030 1234", kPhoneBook, kDialable, Plan::Example, "01234", "(28)"},
        // Short numbers are taken as own extensions: company code in front.
        {"56", kPhoneBook, kInternational, Plan::Example, "+4930123456", "(29)"},
        {"999", kPhoneBook, kInternational, Plan::Example, "+49301234999", "(29)"},
        {"56", kPhoneBook, kDialable, Plan::Example, "056", "(29)"},
        {"56", kPhoneBook, kExternal, Plan::Example, "0123456", "(29)"},
        // Without a long-distance prefix and with alwaysDialAreaCode the phone-book form
        // is short (an extension) or national.
        {"56", kPhoneBook, kDialable, Plan::NoLongDistanceAlwaysAreaCode, "30123456", "(22)"},
        {"40555666", kPhoneBook, kDialable, Plan::NoLongDistanceAlwaysAreaCode, "40555666", "(23)"},
        {"40555666", kPhoneBook, kInternational, Plan::NoLongDistanceAlwaysAreaCode, "+4940555666", "(23)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// An extension has no prefixes to take off; what a longer form needs comes from the plan, so 56
// becomes +49, 30, 1234, 56. The cases with (50) have their country code but no mark in front of
// it, and must come out as the same number with "+" would.
TEST(NumberConversion, FromOtherForms)
{
    const ConversionCase cases[] = {
        {"56", kExtension, kInternational, Plan::Example, "+4930123456", "(40)"},
        {"56", kExtension, kExternal, Plan::Example, "0123456", "(40)"},
        {"56", kExtension, kPhoneBook, Plan::Example, "030123456", "(40)"},
        {"56", kExtension, kDialable, Plan::Example, "56", "(40)"},
        // NoPrefixes_International is read as the international number it lacks the "+" of.
        {"4930555666", kNoPrefixesInternational, kPhoneBook, Plan::Example, "030555666", "(50)"},
        {"33 1234567", kNoPrefixesInternational, kDialable, Plan::Example, "000331234567", "(50)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// Each setting raises kDialable to one of the fixed forms, so the results equal those for
// kExternal, kLongDistance and kDialInternational in the first test.
TEST(NumberConversion, DialableDestinationFollowsTheLinesDiallingSettings)
{
    // When international dialling and the area code are both demanded, the international form
    // wins: 0, 00, 49, 30, 123456. The settings also apply to numbers that would otherwise stay
    // internal, so extension 56 is dialled from outside as 0123456.
    const ConversionCase cases[] = {
        {"+49 30 1234-56", kInternational, kDialable, Plan::AlwaysDialExternally, "0123456", "(15)"},
        {"+49 30 1234-56", kInternational, kDialable, Plan::AlwaysDialAreaCode, "0030123456", "(15)"},
        {"+49 30 1234-56", kInternational, kDialable, Plan::UseInternational, "0004930123456", "(15)"},
        {"+49 30 1234-56", kInternational, kDialable, Plan::UseInternationalAndAreaCode, "0004930123456", "(15)"},
        {"030 555666", kPhoneBook, kDialable, Plan::AlwaysDialAreaCode, "0030555666", "(29)"},
        {"56", kExtension, kDialable, Plan::AlwaysDialExternally, "0123456", "(40)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);

    // The trace line names the effective destination.
    const velmor::Dictionary plan = planFor(Plan::AlwaysDialAreaCode);
    // The captures inside expectConversion ended with each call, so this check needs one of its
    // own.
    TraceCapture trace(2);
    QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(QStringLiteral("56"), kExtension, kDialable, &plan);
    // The call asked for Dialable, yet the line must say Dialable_LongDistance, the form
    // alwaysDialAreaCode turned it into. The result adds up as 0, 0, 30, 1234, 56.
    EXPECT_TRUE(trace.hasLineContaining(
        QStringLiteral("(40) sourceFormat=QKTelephonyNumberFormat_InternalExtension, "
                       "destinationFormat=QKTelephonyNumberFormat_Dialable_LongDistance, \"56\" -> \"0030123456\"")));
}

// Covers two ways a plan can state its prefixes unlike the example. Without an outside line, a
// number's length or its company code has to tell internal from public; with included prefixes,
// the outside line must be neither added twice nor left in the phone-book form.
TEST(NumberConversion, PlansWithoutOutsideLinePrefixOrWithIncludedPrefixes)
{
    const ConversionCase cases[] = {
        // With no outside-line prefix a short number is an extension, and 0 is the
        // long-distance prefix.
        {"555", kDialable, kInternational, Plan::EmptyLocalPrefix, "+49301234555", "(37)"},
        {"555666", kDialable, kInternational, Plan::EmptyLocalPrefix, "+4930555666", "(37)"},
        {"1234", kDialable, kInternational, Plan::EmptyLocalPrefix, "+49301234", "(39)"},
        {"1234", kDialable, kDialable, Plan::EmptyLocalPrefix, "1234", "(39)"},
        {"123456", kDialable, kDialable, Plan::EmptyLocalPrefix, "56", "(39)"},
        {"0555666", kDialable, kInternational, Plan::EmptyLocalPrefix, "+49555666", "(35)"},
        // Prefixes that already include the outside-line prefix give the same results.
        {"+49 40 555 666", kInternational, kDialable, Plan::IncludeConsistent, "0040555666", "(15)"},
        {"+33 1 23 45 67 89", kInternational, kPhoneBook, Plan::IncludeConsistent, "0033123456789", "(15)"},
        {"0040555666", kDialable, kInternational, Plan::IncludeConsistent, "+4940555666", "(35)"},
        {"0040555666", kDialable, kPhoneBook, Plan::IncludeConsistent, "040555666", "(35)"},
        {"000331234567", kDialable, kPhoneBook, Plan::IncludeConsistent, "00331234567", "(31)"},
        {"040 555666", kPhoneBook, kDialable, Plan::IncludeConsistent, "0040555666", "(25)"},
        {"0033 1234567", kPhoneBook, kDialable, Plan::IncludeConsistent, "000331234567", "(21)"},
        {"56", kExtension, kLongDistance, Plan::IncludeConsistent, "0030123456", "(40)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// A failure shows only as an empty string, and comparing QStrings does not tell a null one from an
// empty one, so the label alone says which check refused the number.
TEST(NumberConversion, FailuresGiveTheEmptyString)
{
    // The labels follow the stage reached: (01) no number, (02.1) nothing dialable in it, (02.2)
    // an international number without "+", (02.3) a country code needed but absent, (02.4)
    // contradicting prefixes, (60) a source format that is not accepted. In the last three cases
    // the source was understood and only the destination was refused, so they carry the source's
    // label, (29).
    const ConversionCase cases[] = {
        {nullptr, kDialable, kInternational, Plan::Example, "", "(01)"},
        {"", kPhoneBook, kDialable, Plan::Example, "", "(02.1)"},
        {"abc", kDialable, kInternational, Plan::Example, "", "(02.1)"},
        {"+", kPhoneBook, kDialable, Plan::Example, "", "(02.1)"},
        {"4930555666", kInternational, kPhoneBook, Plan::Example, "", "(02.2)"},
        {"56", kExtension, kInternational, Plan::NoCountryCode, "", "(02.3)"},
        {"56", kExtension, kNoPrefixesInternational, Plan::NoCountryCode, "", "(02.3)"},
        {"0555666", kDialable, kInternational, Plan::IncludeContradicted, "", "(02.4)"},
        {"+49 30 555 666", kInternational, kPhoneBook, Plan::IncludeContradicted, "", "(02.4)"},
        {"030 555666", kNoPrefixes, kDialable, Plan::Example, "", "(60)"},
        {"030 555666", QKTelephonyNumberFormat(99), kDialable, Plan::Example, "", "(60)"},
        {"030 555666", kPhoneBook, kExtension, Plan::Example, "", "(29)"},
        {"030 555666", kPhoneBook, QKTelephonyNumberFormat(5), Plan::Example, "", "(29)"},
        {"030 555666", kPhoneBook, QKTelephonyNumberFormat(-1), Plan::Example, "", "(29)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);

    // Without a country code the forms that do not need one still work.
    expectConversion({"56", kExtension, kPhoneBook, Plan::NoCountryCode, "030123456", "(40)"});

    // A contradicted international prefix alone.
    const velmor::Dictionary plan = examplePlanWith({{"longDistanceCallPrefix", "00"},
                                                     {"internationalCallPrefix", "9"},
                                                     {"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix", "YES"}});
    TraceCapture trace(2);
    EXPECT_EQ(QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(QStringLiteral("0555666"), kDialable,
                                                                                           kInternational, &plan),
              QString());
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("(02.5) sourceFormat=")));
}

// An empty result does not say which format was at fault, so the trace has to. One capture spans
// all the conversions, and hasLineContaining finds a line wherever it stands, so the order of the
// checks need not follow the calls.
TEST(NumberConversion, UnsupportedFormatsAreNamedInTheTrace)
{
    const velmor::Dictionary plan = examplePlan();
    TraceCapture trace(2);
    // Number and plan stay fixed, so the formats are the only possible cause of a failure.
    const auto convert = [&](QKTelephonyNumberFormat source, QKTelephonyNumberFormat destination) {
        return QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(QStringLiteral("030 555666"), source,
                                                                                            destination, &plan);
    };
    EXPECT_EQ(convert(kNoPrefixes, kDialable), QString());
    EXPECT_EQ(convert(kPhoneBook, kExtension), QString());
    // 5 is cast in and is reported as unknown, unlike the formats that have a name but cannot be
    // used here, which are reported as not supported.
    EXPECT_EQ(convert(kPhoneBook, QKTelephonyNumberFormat(5)), QString());
    EXPECT_EQ(convert(kPhoneBook, QKTelephonyNumberFormat_LocalPhoneBook), QString());
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("Source format 30 is not supported")));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("Destination format 20 is not supported")));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("Unknown destination format 5")));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("Destination format 21 is not supported")));
    // The trace quotes the number as it was passed in, with its space, and not a cleaned form.
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("(60) sourceFormat=QKTelephonyNumberFormat_NoPrefixes, "
                                                       "destinationFormat=QKTelephonyNumberFormat_Dialable, \"030 555666\" -> \"\"")));
    // A null number is written as the platform writes a null object.
    QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(std::nullopt, kDialable, kInternational, &plan);
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("(01) sourceFormat=QKTelephonyNumberFormat_Dialable, "
                                                       "destinationFormat=QKTelephonyNumberFormat_International, \"(null)\" -> \"\"")));
}

// Cases the worked examples leave open, as decided here.
TEST(NumberConversion, ShortNumberAfterOutsideLinePrefixIsAPublicNumber)
{
    // 0123: the outside line, then 123 (a short service number), not an extension.
    const ConversionCase cases[] = {
        {"0123", kDialable, kInternational, Plan::Example, "+4930123", "(37)"},
        {"0123", kDialable, kPhoneBook, Plan::Example, "030123", "(37)"},
        {"0123", kDialable, kDialable, Plan::Example, "0123", "(37)"},
        {"0123", kDialable, kExternal, Plan::Example, "0123", "(37)"},
        {"0123", kDialable, kNoPrefixes, Plan::Example, "30123", "(37)"},
    };
    // Taking off the outside line leaves 123, which at three digits is within the limit of 5. It
    // must still get only area 30, as +4930123, and not company 1234 as well, because the dialled
    // 0 already showed that the call leaves the house.
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// Only the digits at the start of the text count, so "5abc" works as 5, and "abc", which has none,
// works as 0.
TEST(NumberConversion, LimitThatGoesOnWithLettersCountsByItsLeadingDigits)
{
    // Two digits fit a limit of 5, so 56 is an extension and gets 1234 in front. Under "abc" the
    // same number is public and gets only the area, +493056, as it does with a limit of 0 further
    // down.
    const ConversionCase cases[] = {
        {"56", kPhoneBook, kInternational, Plan::LimitWithLetters, "+4930123456", "(29)"},
        {"56", kPhoneBook, kInternational, Plan::LimitOnlyLetters, "+493056", "(29)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// A code of the plan that is empty matches no number: otherwise every number would be
// taken for one of the own country (empty country code) or the own company (empty
// company code).
TEST(NumberConversion, EmptyCodesMatchNoNumber)
{
    // If the empty country code matched, 000331234567 would count as a number of the own country
    // and lose its class (31). If the empty company code matched, 0555666 would be taken for an
    // extension, (39) instead of (37). An extension can still be converted without a company code,
    // which then adds nothing: 49, 30, 56.
    const ConversionCase cases[] = {
        {"000331234567", kDialable, kPhoneBook, Plan::EmptyCountryCode, "00331234567", "(31)"},
        {"000331234567", kDialable, kInternational, Plan::EmptyCountryCode, "+331234567", "(31)"},
        {"+331234567", kInternational, kPhoneBook, Plan::EmptyCountryCode, "00331234567", "(15)"},
        {"0555666", kDialable, kDialable, Plan::EmptyCompanyCode, "0555666", "(37)"},
        {"0555666", kDialable, kInternational, Plan::EmptyCompanyCode, "+4930555666", "(37)"},
        {"56", kExtension, kInternational, Plan::EmptyCompanyCode, "+493056", "(40)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// No number is short enough for a limit of 0, so length alone can no longer make one an extension.
TEST(NumberConversion, LimitZeroMakesEveryNumberPublic)
{
    // 56 gets the area but no company code. In 0555 the outside line comes off first and 555 is
    // then a number of area 30, as it would be with a higher limit.
    const ConversionCase cases[] = {
        {"56", kPhoneBook, kInternational, Plan::IncludeLimitZero, "+493056", "(29)"},
        {"0555", kDialable, kInternational, Plan::IncludeLimitZero, "+4930555", "(37)"},
    };
    for (const ConversionCase& c : cases)
        expectConversion(c);
}

// Conversions in a row against one configuration reuse what they read of it; a change of
// the configuration or of the user default it falls back on shows at the next one.
TEST(NumberConversion, ChangesShowAtTheNextConversion)
{
    // The same dictionary is edited in place throughout, so values kept from an earlier conversion
    // would be noticed if they were used again after a change.
    velmor::Dictionary plan = examplePlan();
    // Captured by reference, so each call converts with the plan as it stands at that moment.
    const auto toInternational = [&plan] {
        return QKTelephonyNumberConverter::numberByConvertingFromToForConnectionDescription(QStringLiteral("56"), kPhoneBook,
                                                                                            kInternational, &plan);
    };
    // This first conversion gives the converter a chance to keep what it read; without it, the
    // change of area below would prove nothing.
    EXPECT_EQ(toInternational(), QStringLiteral("+4930123456"));
    plan.insert(QStringLiteral("areaCode"), QStringLiteral("40"));
    EXPECT_EQ(toInternational(), QStringLiteral("+4940123456"));

    // Without its own limit the plan falls back on the user default. None is expected to be set at
    // this point, which works as 0, so 56 turns from an extension into a public number of area 40.
    plan.remove(QStringLiteral("LocalNumberLengthLimit"));
    EXPECT_EQ(toInternational(), QStringLiteral("+494056"));
    // Only the default changes here and the plan stays untouched, so noticing changes of the
    // dictionary alone would not be enough to pass.
    velmor::UserDefaults::standard().setObject(QStringLiteral("LocalNumberLengthLimit"), QStringLiteral("5"));
    EXPECT_EQ(toInternational(), QStringLiteral("+4940123456"));
    // Removing the default tests the way back and also keeps the setting from leaking into later
    // tests in the same process. The checks before it do not stop the test when they fail, so the
    // removal is still reached.
    velmor::UserDefaults::standard().removeObject(QStringLiteral("LocalNumberLengthLimit"));
    EXPECT_EQ(toInternational(), QStringLiteral("+494056"));
}
