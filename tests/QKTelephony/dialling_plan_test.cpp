// The dialling-plan readers of a connection and the names of the number formats.
#include "number_test_support.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include <gtest/gtest.h>

using namespace numbers_test;

namespace {

// Keeps the user defaults that the readers fall back on apart between tests.
class DiallingPlan : public testing::Test {
protected:
    // The user defaults are shared by the whole process. The loops below also remove what they
    // set, but this runs even when a test is left early.
    void TearDown() override
    {
        velmor::UserDefaults::standard().removeObject(QStringLiteral("LocalNumberLengthLimit"));
        velmor::UserDefaults::standard().removeObject(QStringLiteral("DoNotExpandInternalNumbersForLookup"));
    }
};

} // namespace

TEST_F(DiallingPlan, PrefixFormsWithAndWithoutTheOutsideLinePrefix)
{
    struct Case {
        velmor::Dictionary plan;
        bool include;
        // An absent optional means there is no such prefix; an empty string means there is one and
        // nothing is left of it. The table uses both.
        std::optional<QString> longDistanceWith, longDistanceWithout, internationalWith, internationalWithout;
    };
    const QString s00 = QStringLiteral("00"), s0 = QStringLiteral("0"), s000 = QStringLiteral("000");
    // With the outside-line prefix 0 and a configured long-distance prefix 1 marked as included,
    // there is no 0 to cut, so the forms are 01 and 1. Without an international prefix the forms
    // are "0" and an empty string while an outside-line prefix exists, but both absent when that
    // is missing too.
    const Case cases[] = {
        {examplePlan(), false, s00, s0, s000, s00},
        {examplePlanWith({{"longDistanceCallPrefix", "00"}, {"internationalCallPrefix", "000"}}), true, s00, s0, s000, s00},
        // Include only cuts an outside-line prefix that is there.
        {examplePlanWith({{"longDistanceCallPrefix", "1"}, {"internationalCallPrefix", "2"}}), true, QStringLiteral("01"),
         QStringLiteral("1"), QStringLiteral("02"), QStringLiteral("2")},
        {examplePlanWith({{"localCallPrefix", nullptr}, {"internationalCallPrefix", nullptr}}), false, s0, s0, std::nullopt, std::nullopt},
        {examplePlanWith({{"localCallPrefix", nullptr}}), false, s0, s0, s00, s00},
        {examplePlanWith({{"internationalCallPrefix", nullptr}}), false, s00, s0, s0, QString()},
        {velmor::Dictionary{}, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The index comes from the distance between addresses, so the loop variable must stay a
        // reference into the array.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(QKTelephonyDiallingPlan::longDistanceDialPrefixWithLocalDialPrefix(&c.plan, c.include), c.longDistanceWith);
        EXPECT_EQ(QKTelephonyDiallingPlan::longDistanceDialPrefixWithoutLocalDialPrefix(&c.plan, c.include), c.longDistanceWithout);
        EXPECT_EQ(QKTelephonyDiallingPlan::internationalDialPrefixWithLocalDialPrefix(&c.plan, c.include), c.internationalWith);
        EXPECT_EQ(QKTelephonyDiallingPlan::internationalDialPrefixWithoutLocalDialPrefix(&c.plan, c.include), c.internationalWithout);
    }
}

TEST_F(DiallingPlan, PlainReadersReturnTheConfiguredValue)
{
    // Values are given in several forms on purpose: a number, a word and a digit string.
    const velmor::Dictionary plan =
        examplePlanWith({{"areaCode", 30}, {"alwaysDialAreaCode", "yes"}, {"useInternationalDialingForAllExternalCalls", "0"}});
    EXPECT_EQ(QKTelephonyDiallingPlan::countryCode(&plan), QStringLiteral("49"));
    EXPECT_EQ(QKTelephonyDiallingPlan::areaCode(&plan), QStringLiteral("30")); // a number reads as its text
    EXPECT_EQ(QKTelephonyDiallingPlan::phoneLineNumber(&plan), QStringLiteral("1234"));
    EXPECT_EQ(QKTelephonyDiallingPlan::extensionNumber(&plan), QStringLiteral("56"));
    EXPECT_EQ(QKTelephonyDiallingPlan::localDialPrefix(&plan), QStringLiteral("0"));
    EXPECT_EQ(QKTelephonyDiallingPlan::longDistanceDialPrefix(&plan), QStringLiteral("0"));
    EXPECT_EQ(QKTelephonyDiallingPlan::internationalDialPrefix(&plan), QStringLiteral("00"));
    // The words "yes" and "0" count as true and false. The first is stored under
    // alwaysDialAreaCode, not under a key named like the reader.
    EXPECT_TRUE(QKTelephonyDiallingPlan::useLongDistanceDialingForAllExternalCalls(&plan));
    EXPECT_FALSE(QKTelephonyDiallingPlan::useInternationalDialingForAllExternalCalls(&plan));
    // An empty plan and a null pointer are answered alike, with no value and not with an empty
    // string.
    const velmor::Dictionary empty;
    EXPECT_EQ(QKTelephonyDiallingPlan::countryCode(&empty), std::nullopt);
    EXPECT_EQ(QKTelephonyDiallingPlan::countryCode(nullptr), std::nullopt);
    EXPECT_FALSE(QKTelephonyDiallingPlan::useLongDistanceDialingForAllExternalCalls(&empty));
}

// Checks the result and the trace line, because the number in brackets shows which path was taken:
// (01) without either key, (02) with at least one.
TEST_F(DiallingPlan, ExpectedFormatFromTheSignallingKeys)
{
    struct Case {
        velmor::Dictionary plan;
        QKTelephonyNumberFormat result;
        const char* line;
    };
    // When both keys are set, expectedNumberSignallingFormat wins even if its value is no defined
    // format: 7 gives Unknown and does not fall back to the 11 of the other key.
    const Case cases[] = {
        {examplePlan(), QKTelephonyNumberFormat_Unspecified, "(01) ->QKTelephonyNumberFormat_Unspecified"},
        {examplePlanWith({{"standardNumberSignallingFormat", 11}}), QKTelephonyNumberFormat_PhoneBook,
         "(02) ->QKTelephonyNumberFormat_PhoneBook"},
        {examplePlanWith({{"standardNumberSignallingFormat", "11"}, {"expectedNumberSignallingFormat", "7"}}),
         QKTelephonyNumberFormat_Unknown, "(02) ->QKTelephonyNumberFormat_Unknown"},
        {examplePlanWith({{"expectedNumberSignallingFormat", "10"}}), QKTelephonyNumberFormat_International,
         "(02) ->QKTelephonyNumberFormat_International"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeConnection connection(c.plan);
        // Has to exist before the reader is called, or the line would not be caught.
        TraceCapture trace(5);
        EXPECT_EQ(QKTelephonyDiallingPlan::expectedFormatInAmbiguousCases(&c.plan, &connection), c.result);
        EXPECT_TRUE(trace.hasLineContaining(QString::fromUtf8(c.line)));
    }
}

// The limit is unsigned, so a negative setting has to be raised to 0; passed on as it is, -3 would
// become a huge limit.
TEST_F(DiallingPlan, LengthLimitFromConfigurationThenUserDefaults)
{
    struct Case {
        velmor::Value configured; // null: absent
        velmor::Value userDefault;
        std::uint32_t limit;
    };
    // The configuration is tried first and the user default only when the key is absent. So "3"
    // against 9 gives 3, and "abc" against 9 gives 0, because a present but unreadable value still
    // counts. Leading blanks are skipped: " 12" gives 12.
    const Case cases[] = {
        {"5", nullptr, 5},     {7, nullptr, 7},   {"-3", nullptr, 0}, {-3, nullptr, 0},
        {nullptr, nullptr, 0}, {nullptr, "5", 5}, {"3", 9, 3},        {"5abc", nullptr, 5}, // a string counts by its leading integer
        {"abc", 9, 0},                                                                      // present, so the user default does not count
        {" 12", nullptr, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.configured.description().toStdString() << " / " << c.userDefault.description().toStdString());
        const velmor::Dictionary plan = examplePlanWith({{"LocalNumberLengthLimit", c.configured}});
        if (!c.userDefault.isNull())
            velmor::UserDefaults::standard().setObject(QStringLiteral("LocalNumberLengthLimit"), c.userDefault);
        EXPECT_EQ(QKTelephonyDiallingPlan::internalNumberLengthLimitForConnectionDescription(&plan), c.limit);
        // Removed after each case, so that a later case without a user default does not pick up
        // the value of an earlier one.
        velmor::UserDefaults::standard().removeObject(QStringLiteral("LocalNumberLengthLimit"));
    }
}

// The setting is worded as a negative, so each answer is the opposite of the value found: "YES"
// means do not expand. With neither source set, numbers are expanded.
TEST_F(DiallingPlan, ExpandInternalNumbersUnlessAskedNotTo)
{
    struct Case {
        velmor::Value configured;
        velmor::Value userDefault;
        bool expand;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {"YES", false, false}, // the configuration wins
        {"NO", true, true},       {nullptr, true, false}, {nullptr, "NO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const velmor::Dictionary plan = examplePlanWith({{"DoNotExpandInternalNumbersForLookup", c.configured}});
        // Tests for null and not for truth: a user default of false must really be stored, or the
        // case where the configuration overrides it would prove nothing.
        if (!c.userDefault.isNull())
            velmor::UserDefaults::standard().setObject(QStringLiteral("DoNotExpandInternalNumbersForLookup"), c.userDefault);
        EXPECT_EQ(QKTelephonyDiallingPlan::expandInternalNumbersForLookup(&plan), c.expand);
        velmor::UserDefaults::standard().removeObject(QStringLiteral("DoNotExpandInternalNumbersForLookup"));
    }
}

// Each format is taken three ways, value to name, name to value and integer to format, so the
// tables behind them must agree. The numbers are fixed here as well: settings hold them as plain
// integers.
TEST(NumberFormatNames, NamesAndValuesOfTheDefinedFormats)
{
    struct Case {
        std::int32_t value;
        const char* name;
    };
    const Case defined[] = {
        {0, "QKTelephonyNumberFormat_Unspecified"},
        {1, "QKTelephonyNumberFormat_NoNumber"},
        {2, "QKTelephonyNumberFormat_Unknown"},
        {10, "QKTelephonyNumberFormat_International"},
        {11, "QKTelephonyNumberFormat_PhoneBook"},
        {12, "QKTelephonyNumberFormat_Dialable"},
        {13, "QKTelephonyNumberFormat_Dialable_External"},
        {14, "QKTelephonyNumberFormat_Dialable_LongDistance"},
        {15, "QKTelephonyNumberFormat_Dialable_International"},
        {20, "QKTelephonyNumberFormat_InternalExtension"},
        {21, "QKTelephonyNumberFormat_LocalPhoneBook"},
        {22, "QKTelephonyNumberFormat_PhoneBookWithInternalExtensionsAsDialable"},
        {30, "QKTelephonyNumberFormat_NoPrefixes"},
        {31, "QKTelephonyNumberFormat_NoPrefixes_International"},
    };
    for (const Case& c : defined) {
        SCOPED_TRACE(c.name);
        const auto format = QKTelephonyNumberFormat(c.value);
        EXPECT_EQ(QKTelephonyNumberConverter::descriptionOfNumberFormat(format), QString::fromUtf8(c.name));
        EXPECT_EQ(QKTelephonyNumberConverter::numberFormatForDescription(QString::fromUtf8(c.name)), format);
        EXPECT_EQ(QKTelephonyNumberConverter::numberFormatForIntegerValue(c.value), format);
    }
}

TEST(NumberFormatNames, UndefinedValuesAndNames)
{
    // Values from the gaps between the defined groups, just past their ends and at the limits of
    // the type. The two directions answer differently: the name is the ILLEGAL text, while the
    // format becomes Unknown.
    for (const std::int32_t value : {7, 16, 32, -1, 3, 29, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(QKTelephonyNumberConverter::descriptionOfNumberFormat(QKTelephonyNumberFormat(value)),
                  QStringLiteral("QKTelephonyNumberFormat_ILLEGAL"));
        EXPECT_EQ(QKTelephonyNumberConverter::numberFormatForIntegerValue(value), QKTelephonyNumberFormat_Unknown);
    }
    // The value is 4294967306, whose lower 32 bits are 10. Cut down to 32 bits before the check,
    // it would pass for International.
    EXPECT_EQ(QKTelephonyNumberConverter::numberFormatForIntegerValue(std::int64_t(1) << 32 | 10), QKTelephonyNumberFormat_Unknown);
    // Names must match in full and in case. The ILLEGAL text is for output only and does not
    // convert back, and an empty or absent name is accepted and gives Unknown.
    for (const std::optional<QString>& name :
         {std::optional<QString>(QStringLiteral("Dialable")), std::optional<QString>(QStringLiteral("QKTelephonyNumberFormat_ILLEGAL")),
          std::optional<QString>(QStringLiteral("qktelephonynumberformat_dialable")), std::optional<QString>(QString()),
          std::optional<QString>()}) {
        SCOPED_TRACE(name.value_or(QStringLiteral("(null)")).toStdString());
        EXPECT_EQ(QKTelephonyNumberConverter::numberFormatForDescription(name), QKTelephonyNumberFormat_Unknown);
    }
}
