// The edition of the program, told by the main bundle's identifier.

#include "settings_fixture.h"

#include "shell/editions.h"

#include "qt_printers.h"

namespace velmor::test {
namespace {

// Checks the mapping on its own, without a bundle. An unlisted identifier and a missing one give
// the same answer, "unknown".
TEST(Editions, TheIdentifierNamesTheEdition)
{
    // Ignoring letter case belongs to the Varn identifier alone: "org.velmor.Yuvo" gives the same
    // type, yet "org.velmor.yuvo" is unknown.
    const QList<std::pair<std::optional<QString>, QString>> cases{
        {QStringLiteral("org.velmor.Velmor"), QStringLiteral("velmor")},
        {QStringLiteral("org.velmor.velmor"), QStringLiteral("unknown")}, // exact comparison
        {QStringLiteral("org.velmor.Tovasi"), QStringLiteral("kestavio")},
        {QStringLiteral("org.velmor.TOVASI"), QStringLiteral("unknown")},
        {QStringLiteral("ORG.VELMOR.VARN"), QStringLiteral("Varn")}, // letter case does not count
        {QStringLiteral("org.velmor.Yuvo"), QStringLiteral("Varn")},
        {QStringLiteral("org.velmor.yuvo"), QStringLiteral("unknown")},
        {QStringLiteral("org.velmor.test"), QStringLiteral("unknown")},
        {std::nullopt, QStringLiteral("unknown")},
    };
    for (const auto& [identifier, type] : cases)
        EXPECT_EQ(applicationTypeForIdentifier(identifier), type) << identifier.value_or(QStringLiteral("(null)")).toStdString();
}

// Lets a case choose the running edition by replacing the main bundle, which the three edition
// questions are answered from.
class RunningEdition : public SettingsFixture {
protected:
    void runAs(const QString& identifier)
    {
        // The plist is written before the bundle is made, so the identifier is on disk whenever
        // the bundle reads it. Repeated calls reuse this path and overwrite the earlier
        // identifier.
        const QString bundle = applicationsFolder() + QStringLiteral("/Velmor");
        writePlist(bundle + QStringLiteral("/Info.plist"), Dictionary{{QStringLiteral("CFBundleIdentifier"), Value(identifier)}});
        Bundle::setMainBundle(Bundle::bundleWithPath(bundle));
    }
};

// At most one answer is yes, and none for a foreign identifier. The main bundle changes within one
// process here, so an answer remembered from an earlier row would fail the next.
TEST_F(RunningEdition, OneTestAnswersYesForTheRunningEdition)
{
    struct Case {
        QString identifier;
        bool velmor, tovasi, yuvo;
    };
    // The small-letter "varn" row shows that the case-blind comparison also reaches isYuvoApp.
    for (const Case& c : QList<Case>{{QStringLiteral("org.velmor.Velmor"), true, false, false},
                                     {QStringLiteral("org.velmor.Tovasi"), false, true, false},
                                     {QStringLiteral("org.velmor.varn"), false, false, true},
                                     {QStringLiteral("org.example.Other"), false, false, false}}) {
        SCOPED_TRACE(c.identifier.toStdString());
        runAs(c.identifier);
        EXPECT_EQ(isVelmorApp(), c.velmor);
        EXPECT_EQ(isTovasiApp(), c.tovasi);
        EXPECT_EQ(isYuvoApp(), c.yuvo);
    }
}

} // namespace
} // namespace velmor::test
