// The converter of a connection: its routes against the connection's configuration,
// what it does without a connection, and the trace level of each of its lines.
#include "number_test_support.h"

#include "QKTelephony/QKTelephonyDiallingPlan.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace numbers_test;

namespace {

// Pairs a converter with the connection it asks, so a test can swap the configuration between
// calls and see the next conversion follow it. The converter does not keep its connection alive;
// the shared pointer held here does, and without it the conversions would answer empty.
class NumberConverter : public testing::Test {
protected:
    // Declared before the converter because members are initialised in declaration order and the
    // converter is built from this pointer.
    std::shared_ptr<FakeConnection> connection = std::make_shared<FakeConnection>(examplePlan());
    QKTelephonyNumberConverter converter{connection};
};

using Route = std::function<QString(const QKTelephonyNumberConverter&, const QString&)>;

} // namespace

// Builds the line's own number from the parts of the plan. For extension 56 that is plus, country
// code 49, area code 30, company code 1234, then 56; the phone book form starts with the
// long-distance 0 instead of +49. The converter is not rebuilt between the checks, so the results
// also show that the configuration is read at the time of the call.
TEST_F(NumberConverter, OwnNumberFromTheExtension)
{
    EXPECT_EQ(converter.internationalNumberForInternalExtensionNumber(QStringLiteral("56")), QStringLiteral("+4930123456"));
    EXPECT_EQ(converter.phoneBookNumberForInternalExtensionNumber(QStringLiteral("56")), QStringLiteral("030123456"));
    EXPECT_EQ(converter.internationalNumberForInternalExtensionNumber(std::nullopt), QStringLiteral("+49301234"));

    connection->setConfiguration(examplePlanWith({{"countryCode", ""}}));
    EXPECT_EQ(converter.internationalNumberForInternalExtensionNumber(QStringLiteral("56")), QStringLiteral("+30123456"));

    // Without area code and long-distance prefix the phone book number shrinks to company code and
    // extension, 1234 and 56. Missing parts are simply left out here.
    connection->setConfiguration(examplePlanWith({{"areaCode", nullptr}, {"longDistanceCallPrefix", nullptr}}));
    EXPECT_EQ(converter.phoneBookNumberForInternalExtensionNumber(QStringLiteral("56")), QStringLiteral("123456"));

    // An international number cannot do without its country code: given as nullptr, it makes the
    // conversion answer an empty string, and the trace line gives the reason.
    connection->setConfiguration(examplePlanWith({{"countryCode", nullptr}}));
    TraceCapture trace(8);
    EXPECT_EQ(converter.internationalNumberForInternalExtensionNumber(QStringLiteral("56")), QString());
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("\"56\" -> \"\" (no country code is available)")));
}

// Sends numbers of the own area, another area and another country through the routes, with the
// plan unchanged throughout. Rows marked as guessed pass no source format, so the converter has to
// work out first what the input is.
TEST_F(NumberConverter, RoutesConvertByTheConnectionsPlan)
{
    struct Case {
        const char* name;
        // Each lambda fixes the format arguments its method needs, so methods with different
        // signatures share one column and the loop passes just converter and number.
        Route route;
        const char* input;
        const char* result;
    };
    using C = QKTelephonyNumberConverter;
    const Case cases[] = {
        {"international from dialable", [](const C& c, const QString& n) { return c.internationalNumberForDialableNumber(n); }, "0555666",
         "+4930555666"},
        {"international from phone book", [](const C& c, const QString& n) { return c.internationalNumberForPhoneBookNumber(n); },
         "030 555666", "+4930555666"},
        {"phone book from dialable", [](const C& c, const QString& n) { return c.phoneBookNumberForDialableNumber(n); }, "0040555666",
         "040555666"},
        {"phone book from international", [](const C& c, const QString& n) { return c.phoneBookNumberForInternationalNumber(n); },
         "+49 30 555 666", "030555666"},
        {"dialable from phone book", [](const C& c, const QString& n) { return c.dialableNumberForPhoneBookNumber(n); }, "040 555666",
         "0040555666"},
        {"dialable from international", [](const C& c, const QString& n) { return c.dialableNumberForInternationalNumber(n); },
         "+49 30 1234-56", "56"},
        {"international, guessed", [](const C& c, const QString& n) { return c.internationalNumberForNumber(n); }, "0555666",
         "+4930555666"},
        {"phone book, guessed", [](const C& c, const QString& n) { return c.phoneBookNumberForNumber(n); }, "+49 40 555 666", "040555666"},
        {"dialable, guessed", [](const C& c, const QString& n) { return c.dialableNumberForNumber(n); }, "+49 (30) 555-666", "0555666"},
        {"no prefixes, guessed", [](const C& c, const QString& n) { return c.noPrefixesNumberForNumber(n); }, "+49 40 555666", "40555666"},
        {"any format",
         [](const C& c, const QString& n) { return c.numberByConvertingTo(n, QKTelephonyNumberFormat_NoPrefixes_International); },
         "+33 1 23 45 67 89", "33123456789"},
        // A long number without prefix is an extension on this line unless the caller
        // expects another format.
        {"international, expected phone book",
         [](const C& c, const QString& n) {
             // Taken as a phone book entry, 555666 lacks an area code and belongs to area 30,
             // giving +4930555666. The next row passes the same digits without an expectation, and
             // they follow the company code instead: +49 30 1234 555666.
             return c.internationalNumberForNumberExpectedFormatInAmbiguousCases(n, QKTelephonyNumberFormat_PhoneBook);
         },
         "555666", "+4930555666"},
        {"international, no expectation", [](const C& c, const QString& n) { return c.internationalNumberForNumber(n); }, "555666",
         "+49301234555666"},
        {"phone book, expected",
         [](const C& c, const QString& n) {
             // Here the leading 0 is read as the outside-line prefix and dropped; the remaining
             // 123456 is local and gets 0 and the own area code 30 in front.
             return c.phoneBookNumberForNumberExpectedFormatInAmbiguousCases(n, QKTelephonyNumberFormat_Dialable);
         },
         "0123456", "030123456"},
        {"dialable, expected",
         [](const C& c, const QString& n) {
             return c.dialableNumberForNumberExpectedFormatInAmbiguousCases(n, QKTelephonyNumberFormat_PhoneBook);
         },
         "030 555666", "0555666"},
        {"no prefixes, expected",
         [](const C& c, const QString& n) {
             return c.noPrefixesNumberForNumberExpectedFormatInAmbiguousCases(n, QKTelephonyNumberFormat_PhoneBook);
         },
         "555666", "30555666"},
        {"any format, expected",
         [](const C& c, const QString& n) {
             // The destination comes first and the expected source format second. Both have the
             // same enum type, so swapping them would still compile.
             return c.numberByConvertingToExpectedFormatInAmbiguousCases(n, QKTelephonyNumberFormat_International,
                                                                         QKTelephonyNumberFormat_PhoneBook);
         },
         "040 555666", "+4940555666"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.route(converter, QString::fromUtf8(c.input)), QString::fromUtf8(c.result));
    }
}

// Routes without a format argument take their expectation from the configuration. Under the plain
// example plan 555666 becomes +49301234555666 as an extension; with the setting used here it
// counts as a phone book number and becomes +4930555666.
TEST_F(NumberConverter, GuessedRoutesReadTheConnectionsExpectedFormat)
{
    connection->setConfiguration(examplePlanWith({{"expectedNumberSignallingFormat", "11"}}));
    EXPECT_EQ(converter.internationalNumberForNumber(QStringLiteral("555666")), QStringLiteral("+4930555666"));
    EXPECT_EQ(converter.numberByConvertingTo(QStringLiteral("555666"), QKTelephonyNumberFormat_Dialable), QStringLiteral("0555666"));
    // The format guess does not: it takes Unspecified unless told otherwise.
    EXPECT_EQ(converter.probableNumberFormatOf(QStringLiteral("555666")), QKTelephonyNumberFormat_InternalExtension);
    EXPECT_EQ(converter.probableNumberFormatOfExpectedFormatInAmbiguousCases(QStringLiteral("555666"), QKTelephonyNumberFormat_PhoneBook),
              QKTelephonyNumberFormat_PhoneBook);
}

// The static forms get the plan as an argument and need neither converter nor connection. With a
// null plan, 56 cannot be placed and the codes for an international number are absent, so the
// answer is empty.
TEST_F(NumberConverter, ClassRoutesGuessTheSourceFirst)
{
    const velmor::Dictionary plan = examplePlan();
    EXPECT_EQ(QKTelephonyNumberConverter::numberByConvertingToForConnectionDescription(QStringLiteral("0040555666"),
                                                                                       QKTelephonyNumberFormat_International, &plan),
              QStringLiteral("+4940555666"));
    // The expectation decides what the first 0 means. In a phone book entry, 040555666 is long
    // distance to area 40; with nothing expected, that 0 would count as the outside-line prefix of
    // a dialable number.
    EXPECT_EQ(QKTelephonyNumberConverter::numberByConvertingToForConnectionDescriptionExpectedFormatInAmbiguousCases(
                  QStringLiteral("040555666"), QKTelephonyNumberFormat_International, &plan, QKTelephonyNumberFormat_PhoneBook),
              QStringLiteral("+4940555666"));
    EXPECT_EQ(QKTelephonyNumberConverter::numberByConvertingToForConnectionDescription(QStringLiteral("56"),
                                                                                       QKTelephonyNumberFormat_International, nullptr),
              QString());
}

// Ends the connection's life while the converter still refers to it. Conversions then answer an
// empty string and format guesses answer Unknown, so callers have to be ready for both.
TEST(NumberConverterWithoutConnection, EveryInstanceOperationAnswersEmpty)
{
    auto connection = std::make_shared<FakeConnection>(examplePlan());
    QKTelephonyNumberConverter converter{connection};
    connection.reset(); // the converter does not keep its connection alive
    EXPECT_EQ(converter.connection(), nullptr);

    const QString number = QStringLiteral("0555666");
    TraceCapture trace(8);
    EXPECT_EQ(converter.internationalNumberForInternalExtensionNumber(number), QString());
    EXPECT_EQ(converter.internationalNumberForDialableNumber(number), QString());
    EXPECT_EQ(converter.internationalNumberForNumber(number), QString());
    EXPECT_EQ(converter.phoneBookNumberForInternalExtensionNumber(number), QString());
    EXPECT_EQ(converter.phoneBookNumberForNumberExpectedFormatInAmbiguousCases(number, QKTelephonyNumberFormat_PhoneBook), QString());
    EXPECT_EQ(converter.dialableNumberForPhoneBookNumber(number), QString());
    EXPECT_EQ(converter.noPrefixesNumberForNumber(number), QString());
    EXPECT_EQ(converter.numberByConvertingTo(number, QKTelephonyNumberFormat_PhoneBook), QString());
    EXPECT_EQ(converter.probableNumberFormatOf(number), QKTelephonyNumberFormat_Unknown);
    EXPECT_EQ(converter.probableNumberFormatOfExpectedFormatInAmbiguousCases(number, QKTelephonyNumberFormat_PhoneBook),
              QKTelephonyNumberFormat_Unknown);

    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("internationalNumberForNumber:] \"0555666\" -> \"\" (no connection is available)")));
    EXPECT_TRUE(
        trace.hasLineContaining(QStringLiteral("phoneBookNumberForNumber:expectedFormatInAmbiguousCases:] "
                                               "expectedFormatInAmbiguousCases=QKTelephonyNumberFormat_PhoneBook, \"0555666\" -> \"\" (no "
                                               "connection is available)")));
    // This line stems from the plain guess, not from the explicit one, which expected PhoneBook:
    // the plain form passes Unspecified on, and the connection is checked in the method it calls.
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("probableNumberFormatOf:expectedFormatInAmbiguousCases:] "
                                                       "expectedFormatInAmbiguousCases=QKTelephonyNumberFormat_Unspecified, \"0555666\" -> "
                                                       "\"QKTelephonyNumberFormat_Unknown\" (no connection is available)")));
    // The guess without an expected format makes no check of its own.
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("probableNumberFormatOf:] \"0555666\" -> \"QKTelephonyNumberFormat_Unknown\"")));

    QKTelephonyNumberConverter unset;
    EXPECT_EQ(unset.dialableNumberForNumber(number), QString());
}

// At level 7 a successful internationalNumberForNumber writes its line, as the stage test below
// shows, but a call that fails for want of a connection stays silent there.
TEST(NumberConverterWithoutConnection, MissingConnectionIsTracedFromLevelEight)
{
    QKTelephonyNumberConverter converter;
    TraceCapture trace(7);
    converter.internationalNumberForNumber(QStringLiteral("0555666"));
    EXPECT_TRUE(trace.linesOf("internationalNumberForNumber:").isEmpty());
}

// One guessed conversion runs every stage; each stage's line appears from its own level.
TEST_F(NumberConverter, EachStageIsTracedFromItsLevel)
{
    struct Stage {
        const char* operation;
        int level;
    };
    const Stage stages[] = {
        {"numberByConverting:from:to:forConnectionDescription:", 2},
        {"probableNumberFormatOf:forConnectionDescription:expectedFormatInAmbiguousCases:", 3},
        {"expectedFormatInAmbiguousCases", 5},
        {"extractNumberFromInputString:keepLeadingPlus:", 6},
        {"numberByConverting:to:forConnectionDescription:expectedFormatInAmbiguousCases:", 7},
        {"internationalNumberForNumber:expectedFormatInAmbiguousCases:", 7},
        {"internationalNumberForNumber:", 7},
    };
    // Covers the levels on both sides of each threshold. The capture is renewed on each pass, so
    // lines from one level cannot count for the next.
    for (int level = 1; level <= 8; ++level) {
        TraceCapture trace(level);
        EXPECT_EQ(converter.internationalNumberForNumber(QStringLiteral("0555666")), QStringLiteral("+4930555666"));
        for (const Stage& stage : stages) {
            SCOPED_TRACE(testing::Message() << stage.operation << " at level " << level);
            // Comparing two truth values checks both directions at once: the extraction stage with
            // threshold 6 must be silent at levels 1 to 5 and present from 6 to 8.
            EXPECT_EQ(!trace.linesOf(stage.operation).isEmpty(), level >= stage.level);
        }
    }
    // A route that names its source format reports later than the guessed one: nothing at 7, a
    // line at 8.
    for (int level : {7, 8}) {
        TraceCapture trace(level);
        converter.internationalNumberForDialableNumber(QStringLiteral("0555666"));
        EXPECT_EQ(trace.hasLineContaining(QStringLiteral("internationalNumberForDialableNumber:] \"0555666\" -> \"+4930555666\"")),
                  level == 8);
    }
}

TEST_F(NumberConverter, WrapperLinesNameTheirFormats)
{
    TraceCapture trace(7);
    converter.internationalNumberForNumber(QStringLiteral("0555666"));
    converter.probableNumberFormatOf(QStringLiteral("+49 30"));
    const velmor::Dictionary plan = examplePlan();
    QKTelephonyNumberConverter::numberByConvertingToForConnectionDescription(QStringLiteral("0555666"), QKTelephonyNumberFormat_PhoneBook,
                                                                             &plan);
    // The expected format is the connection's: its line names the connection.
    const QStringList expectedLines =
        trace.linesContaining(QStringLiteral(" expectedFormatInAmbiguousCases] (01) ->QKTelephonyNumberFormat_Unspecified"));
    // Just the first of the three calls reads the connection's expected format. The plain guess
    // uses Unspecified without asking, and the static form has no connection. The assertion also
    // has to stop the test on an empty list, before first() is called.
    ASSERT_EQ(expectedLines.size(), 1);
    EXPECT_TRUE(expectedLines.first().contains(QStringLiteral("FakeConnection")));
    EXPECT_TRUE(trace.hasLineContaining(QStringLiteral("internationalNumberForNumber:expectedFormatInAmbiguousCases:] "
                                                       "expectedFormatInAmbiguousCases=QKTelephonyNumberFormat_Unspecified, \"0555666\" -> "
                                                       "\"+4930555666\"")));
    EXPECT_TRUE(trace.hasLineContaining(
        QStringLiteral("numberByConverting:to:forConnectionDescription:expectedFormatInAmbiguousCases:] "
                       "destinationFormat=QKTelephonyNumberFormat_International, "
                       "expectedFormatInAmbiguousCases=QKTelephonyNumberFormat_Unspecified, \"0555666\" -> \"+4930555666\"")));
    EXPECT_TRUE(
        trace.hasLineContaining(QStringLiteral("probableNumberFormatOf:] \"+49 30\" -> \"QKTelephonyNumberFormat_International\"")));
    EXPECT_TRUE(
        trace.hasLineContaining(QStringLiteral("numberByConverting:to:forConnectionDescription:] "
                                               "destinationFormat=QKTelephonyNumberFormat_PhoneBook, \"0555666\" -> \"030555666\"")));
}

// Contact-search threads convert while the main thread replaces the configuration: each
// conversion sees one whole plan, never a mix of two.
TEST(NumberConverterThreads, ConversionsSeeOneWholeConfiguration)
{
    const velmor::Dictionary berlin = examplePlan();
    // Differs from the first plan in country, area and company code, the parts put in front of an
    // extension, so a conversion that read from both plans would show it in its result.
    const velmor::Dictionary paris = examplePlanWith({{"countryCode", "33"}, {"areaCode", "1"}, {"companyCode", "4455"}});
    auto connection = std::make_shared<FakeConnection>(berlin);
    const QKTelephonyNumberConverter converter{connection};

    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            for (int n = 0; n < 2000; ++n) {
                // 56 is short enough to be guessed an extension, so its result carries codes from
                // the plan: +49 30 1234 56 or +33 1 4455 56. A mix such as +49 1 4455 56 equals
                // neither and is counted.
                const QString result = converter.numberByConvertingTo(QStringLiteral("56"), QKTelephonyNumberFormat_International);
                if (result != u"+4930123456" && result != u"+331445556")
                    ++mixed;
            }
        });
    for (int n = 0; n < 2000; ++n)
        connection->setConfiguration(n % 2 ? berlin : paris);
    // Joining first makes the final count complete and keeps the locals captured by reference
    // alive until no thread uses them.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mixed.load(), 0);
}
