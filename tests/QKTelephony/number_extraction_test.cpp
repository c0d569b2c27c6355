// Cleaning numbers as people write them: the dialling characters of any text, and the
// erroneous "(0)" after the country code of an international number.
#include "number_test_support.h"

#include "QKTelephony/QKTelephonyNumberConverter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace numbers_test;

TEST(NumberExtraction, KeepsTheDiallingCharactersAfterTheLastColon)
{
    struct Case {
        const char* text;
        bool keepLeadingPlus;
        const char* result;
    };
    const Case cases[] = {
        {"+49 (30) 1234-567", true, "+49301234567"},
        {"+49 (30) 1234-567", false, "49301234567"},
        {"tel:+4930", true, "+4930"},
        {"12:34", true, "34"},
        {"Phone: 030 1234", false, "0301234"},
        {"++49", true, "+49"},
        {"0049+30", true, "004930"}, // a plus after the first digit is dropped
        {" +49", true, "+49"},       // a blank before the plus does not count
        {"*31#", true, "*31#"},
        {"abc", true, ""},
        {"", true, ""},
        {"\u0663\u0660 555", false, "555"}, // digits of other scripts are not dialled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QKTelephonyNumberConverter::extractNumberFromInputString(QString::fromUtf8(c.text), c.keepLeadingPlus),
                  QString::fromUtf8(c.result));
    }
    EXPECT_EQ(QKTelephonyNumberConverter::extractNumberFromInputString(std::nullopt, true), QString());
}

TEST(NumberExtraction, TraceLineAtLevelSix)
{
    {
        TraceCapture trace(5);
        QKTelephonyNumberConverter::extractNumberFromInputString(QStringLiteral("tel:+4930"), true);
        EXPECT_TRUE(trace.linesOf("extractNumberFromInputString:keepLeadingPlus:").isEmpty());
    }
    TraceCapture trace(6);
    QKTelephonyNumberConverter::extractNumberFromInputString(QStringLiteral("tel:+4930"), true);
    QKTelephonyNumberConverter::extractNumberFromInputString(std::nullopt, false);
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("keepLeadingPlus=YES, \"tel:+4930\" -> \"+4930\"")));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("keepLeadingPlus=NO, \"(null)\" -> \"\"")));
}

// A connection whose international prefix without outside-line prefix is 00.
class ZeroRemoval : public testing::Test {
protected:
    FakeConnection connection{examplePlan()};

    QString remove(const QString& number) const
    {
        return QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(number, &connection);
    }
};

TEST_F(ZeroRemoval, RemovesTheFirstZeroInParenthesesAfterTheCountryCode)
{
    struct Case {
        const char16_t* number;
        const char16_t* result;
    };
    const Case cases[] = {
        {u"+49 (0)30 1234", u"+49 30 1234"},
        {u"+49(0)301234", u"+49301234"},
        {u"+49 ( 0 ) 30", u"+49  30"},
        {u"0049 (0) 30 1234", u"0049  30 1234"},
        {u"00 49 (0) 30", u"00 49  30"},
        {u"+353 (0)1 234", u"+353 1 234"},
        {u"+1 (0) 555", u"+1  555"},
        {u"Tel: +49 (0)30 1234", u"Tel: +49 30 1234"},
        {u"+49 (0)", u"+49 "},
        {u"+49 (0)30 (0)1", u"+49 30 (0)1"},
        {u"+\u0664\u0669 (0)30", u"+\u0664\u0669 30"}, // a country code in other digits
    };
    for (const Case& c : cases) {
        const QString number = QString::fromUtf16(c.number);
        SCOPED_TRACE(number.toStdString());
        EXPECT_EQ(remove(number), QString::fromUtf16(c.result));
    }
}

TEST_F(ZeroRemoval, LeavesOtherNumbersUnchanged)
{
    const char16_t* unchanged[] = {
        u"+39 (0)6 1234",  // there the zero belongs to the number
        u"+3531 (0)1",     // a country code has at most three digits
        u"+49 30 (0)1234", // only right after the country code
        u"49 (0)30",       // neither plus nor international prefix
        u"01 49 (0)30",    // a broken international prefix
        u"+49 (1)30",      u"+49 (00)30", u"+49 (0", u"+49 *(0)30", u"",
    };
    for (const char16_t* number : unchanged) {
        SCOPED_TRACE(QString::fromUtf16(number).toStdString());
        EXPECT_EQ(remove(QString::fromUtf16(number)), QString::fromUtf16(number));
    }
}

TEST_F(ZeroRemoval, InternationalPrefixFollowsTheLinesPlan)
{
    // With the include capability, 000 is the international prefix with the outside line
    // and 00 the one without it.
    FakeConnection including(examplePlanWith({{"internationalCallPrefix", "000"}}), true);
    EXPECT_EQ(QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(QStringLiteral("0049 (0)30"), &including),
              QStringLiteral("0049 30"));
    // A one-character prefix.
    FakeConnection single(examplePlanWith({{"internationalCallPrefix", "9"}, {"localCallPrefix", ""}}));
    EXPECT_EQ(QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(QStringLiteral("949 (0)30"), &single),
              QStringLiteral("949 30"));
    // No prefix at all: only "+" starts an international number.
    FakeConnection none(velmor::Dictionary{});
    EXPECT_EQ(QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(QStringLiteral("0049 (0)30"), &none),
              QStringLiteral("0049 (0)30"));
    EXPECT_EQ(QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(QStringLiteral("+49 (0)30"), &none),
              QStringLiteral("+49 30"));
}

TEST_F(ZeroRemoval, WithoutConnectionTheNumberStays)
{
    TraceCapture trace(6);
    EXPECT_EQ(QKTelephonyNumberConverter::removeErroneousZeroPrefixFromInternationalNumber(QStringLiteral("+49 (0)30 1234"), nullptr),
              QStringLiteral("+49 (0)30 1234"));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("\"+49 (0)30 1234\" -> \"+49 (0)30 1234\" (no connection is available)")));
}

TEST_F(ZeroRemoval, TraceLevelTellsAStopFromTheEnd)
{
    constexpr const char* operation = "removeErroneousZeroPrefixFromInternationalNumber:forConnection:";
    {
        TraceCapture trace(7);
        remove(QStringLiteral("+49 (1)30")); // stopped: level 8
        remove(QStringLiteral("+49 (0"));    // ended: level 6
        remove(QStringLiteral("+49 (0)30")); // removed: no line
        const QStringList lines = trace.linesOf(operation);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains(QStringLiteral("\"+49 (0\" -> \"+49 (0\"")));
    }
    TraceCapture trace(8);
    remove(QStringLiteral("+49 (1)30"));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("\"+49 (1)30\" -> \"+49 (1)30\"")));
}

TEST(NumberExtractionThreads, FirstCallsOnSeveralThreadsAgree)
{
    std::vector<QString> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            results[i] = QKTelephonyNumberConverter::extractNumberFromInputString(QStringLiteral("+49 (30) 1234-56"), true);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const QString& result : results)
        EXPECT_EQ(result, QStringLiteral("+4930123456"));
}
