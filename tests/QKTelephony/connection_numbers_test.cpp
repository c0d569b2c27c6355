// A connection's own dialling plan and number conversion: its operations read its live
// settings and its own overridable readers, and forward to its converter.
#include "number_test_support.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/mutable_dictionary.h"

#include <gtest/gtest.h>

using namespace numbers_test;

namespace {

// A plug-in line whose telephone system gives the prefixes with the outside-line prefix
// included, and which knows its own extension better than its settings do.
class PlanLine : public QKTelephonyConnection {
public:
    // Stands in for the telephone system's capability; a test can switch it on a live line.
    bool includesLocalPrefix = false;
    // While empty, the line answers with the extension from its settings.
    std::optional<QString> ownExtension;

    bool longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const override { return includesLocalPrefix; }
    std::optional<QString> extensionNumber() const override
    {
        // A set extension wins over the configured one. The fallback calls the base class by name;
        // an unqualified call would come back to this override without end.
        return ownExtension ? ownExtension : QKTelephonyConnection::extensionNumber();
    }
};

// Initialises the line directly, without the class registry and with no plug-in. It returns the
// derived type so that tests can reach the two public fields.
std::shared_ptr<PlanLine> lineWithPlan(const velmor::Dictionary& plan)
{
    auto line = std::make_shared<PlanLine>();
    line->initWithConfiguration(velmor::MutableDictionary::create(plan), nullptr);
    return line;
}

} // namespace

TEST(ConnectionNumbers, OwnNumberAndConversionsFollowTheLiveSettings)
{
    const auto line = lineWithPlan(examplePlan());
    EXPECT_EQ(line->internationalNumber(), QStringLiteral("+4930123456"));
    EXPECT_EQ(line->phoneBookNumber(), QStringLiteral("030123456"));
    EXPECT_EQ(line->phoneBookNumberForInternationalNumber(QStringLiteral("+4940999888")), QStringLiteral("040999888"));
    // +4930123477 shares everything up to the line number 1234 with the own number, so only the
    // extension 77 is dialled.
    EXPECT_EQ(line->dialableNumberForInternationalNumber(QStringLiteral("+4930123477")), QStringLiteral("77"));
    EXPECT_EQ(line->dialableNumberForInternationalNumber(QStringLiteral("+4940999888")), QStringLiteral("0040999888"));
    EXPECT_EQ(line->numberByConvertingTo(QStringLiteral("+33123456789"), QKTelephonyNumberFormat_Dialable),
              QStringLiteral("00033123456789"));
    EXPECT_EQ(line->noPrefixesNumberForNumber(QStringLiteral("+4940999888")), QStringLiteral("40999888"));
    EXPECT_EQ(line->probableNumberFormatOf(QStringLiteral("+4940999888")), QKTelephonyNumberFormat_International);
    EXPECT_EQ(line->internalNumberLengthLimit(), 5u);

    // A change of the settings counts from the next call on.
    line->configuration()->setValue(QStringLiteral("areaCode"), QStringLiteral("40"));
    line->configuration()->removeValue(QStringLiteral("LocalNumberLengthLimit"));
    EXPECT_EQ(line->areaCode(), QStringLiteral("40"));
    EXPECT_EQ(line->internationalNumber(), QStringLiteral("+4940123456"));
    EXPECT_EQ(line->dialableNumberForInternationalNumber(QStringLiteral("+4940999888")), QStringLiteral("0999888"));
    // Without a country code no international form can be built, and the result is empty rather
    // than a number with a part missing.
    line->configuration()->removeValue(QStringLiteral("countryCode"));
    EXPECT_EQ(line->countryCode(), std::nullopt);
    EXPECT_EQ(line->internationalNumber(), QString());
}

// The settings still say 56, but the number ends in 99: the connection takes its extension from
// its own overridable reader.
TEST(ConnectionNumbers, TheOwnNumberUsesTheLinesOwnExtension)
{
    const auto line = lineWithPlan(examplePlan());
    line->ownExtension = QStringLiteral("99");
    EXPECT_EQ(line->internationalNumber(), QStringLiteral("+4930123499"));
    EXPECT_EQ(line->phoneBookNumber(), QStringLiteral("030123499"));
}

TEST(ConnectionNumbers, PrefixFormsFollowThePluginsCapabilityNotTheSetting)
{
    // The setting of the same name is for the converter only.
    const auto line = lineWithPlan(examplePlanWith({{"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix", "1"}}));
    EXPECT_EQ(line->longDistanceDialPrefixWithLocalDialPrefix(), QStringLiteral("00"));
    EXPECT_EQ(line->longDistanceDialPrefixWithoutLocalDialPrefix(), QStringLiteral("0"));
    EXPECT_EQ(line->internationalDialPrefixWithLocalDialPrefix(), QStringLiteral("000"));
    EXPECT_EQ(line->internationalDialPrefixWithoutLocalDialPrefix(), QStringLiteral("00"));

    line->includesLocalPrefix = true;
    line->configuration()->setValue(QStringLiteral("longDistanceCallPrefix"), QStringLiteral("00"));
    line->configuration()->setValue(QStringLiteral("internationalCallPrefix"), QStringLiteral("000"));
    EXPECT_EQ(line->longDistanceDialPrefixWithLocalDialPrefix(), QStringLiteral("00"));
    EXPECT_EQ(line->longDistanceDialPrefixWithoutLocalDialPrefix(), QStringLiteral("0"));
    EXPECT_EQ(line->internationalDialPrefixWithLocalDialPrefix(), QStringLiteral("000"));
    EXPECT_EQ(line->internationalDialPrefixWithoutLocalDialPrefix(), QStringLiteral("00"));
}

// The line is constructed but never given a configuration. Its readers and conversions must still
// be callable and answer with nothing.
TEST(ConnectionNumbers, AConnectionNotYetInitialisedConvertsNothing)
{
    const PlanLine line;
    EXPECT_EQ(line.internationalNumber(), QString());
    EXPECT_EQ(line.dialableNumberForNumber(QStringLiteral("+4930123456")), QString());
    EXPECT_EQ(line.probableNumberFormatOf(QStringLiteral("+4930123456")), QKTelephonyNumberFormat_Unknown);
    EXPECT_EQ(line.countryCode(), std::nullopt);
    // Not the same answer as the probable format above: a number that cannot be judged is Unknown,
    // while an expectation nobody has set is Unspecified.
    EXPECT_EQ(line.expectedFormatInAmbiguousCases(), QKTelephonyNumberFormat_Unspecified);
}
