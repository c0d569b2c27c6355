// The first start-up stage: other instances, settings kept across runs, and the small
// services of the application delegate.

#include "shell_fixture.h"

#include "shell/os_version_record.h"

#include "update/settings_keys.h"

#include "contacts/PhoneNumber.h"

#include "qt_printers.h"

#include "system/running_instances.h"

using namespace velmor::settings;

namespace velmor::test {
namespace {

// Builds the bus names with the function from RunningInstances, so a case marks a name as taken in
// the same form the fake session bus is asked for.
class InitTest : public ShellFixture {
protected:
    static QString ownBusName() { return RunningInstances::busNameForIdentifier(kBundleIdentifier); }
    static QString halvestoBusName() { return RunningInstances::busNameForIdentifier(kHalvestoBundleIdentifier); }
};

// The list compared holds one name, so the start must not claim Halvesto's name as well.
TEST_F(InitTest, AloneItClaimsItsNameAndAsksNothing)
{
    EXPECT_TRUE(initController());
    EXPECT_EQ(instances->claimed, QStringList{ownBusName()});
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// An answer is the index of the button pressed, here 0 for Quit and 1 for Proceed. Answers are
// queued before the start, because the panel is shown during initController.
TEST_F(InitTest, SecondInstanceEndsWhenTheUserQuits)
{
    instances->ownedElsewhere.insert(ownBusName());
    alerts->answers = {0};
    // Refusing the start takes both a false result and one request to terminate, checked at the
    // end.
    EXPECT_FALSE(initController());
    ASSERT_EQ(alerts->shown.size(), 1);
    const Alert& panel = alerts->shown.at(0);
    EXPECT_EQ(panel.style, Alert::Style::Critical);
    EXPECT_EQ(panel.messageText, QStringLiteral("Velmor is already running"));
    EXPECT_EQ(panel.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Proceed")}));
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(InitTest, SecondInstanceGoesOnWhenTheUserProceeds)
{
    instances->ownedElsewhere.insert(ownBusName());
    alerts->answers = {1};
    // Capturing begins before the start, since the line is logged while initController runs.
    CapturedStderr log;
    EXPECT_TRUE(initController());
    EXPECT_EQ(log.linesContaining(QStringLiteral("=== running second instance ===")).size(), 1);
    EXPECT_EQ(application.terminations, 0);
}

// The two checks run in order: Proceed (1) passes the question about a second instance, then
// Halvesto's panel offers nothing but Quit (0). Proceeding past the first does not excuse the
// second.
TEST_F(InitTest, HalvestoEndsTheStartAlsoAfterProceed)
{
    instances->ownedElsewhere = {ownBusName(), halvestoBusName()};
    alerts->answers = {1, 0};
    EXPECT_FALSE(initController());
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown.at(1).messageText, QStringLiteral("Halvesto is running"));
    EXPECT_EQ(alerts->shown.at(1).informativeText,
              QStringLiteral("Velmor cannot run at the same time as Halvesto. Please quit Halvesto before starting Velmor"));
    EXPECT_EQ(alerts->shown.at(1).buttons, QStringList{QStringLiteral("Quit")});
    EXPECT_EQ(application.terminations, 1);
}

// Without a bus no other instance can be found, and that must not block the start or raise an
// alert.
TEST_F(InitTest, WithoutASessionBusItStartsAlone)
{
    instances->busMissing = true;
    EXPECT_TRUE(initController());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// Tests the record function alone, with the running version passed in and the log lines collected
// by a callback.
TEST(OperatingSystemVersionRecord, KeepsTheHighestVersionAndSaysWhatChanged)
{
    struct Case {
        const char* stored; // null: first run
        const char* running;
        const char* line; // null: nothing logged
        const char* kept;
    };
    // A change in the first part counts as major (12.6 to 13.1), one further on as minor (13.1 to
    // 13.2). Running 13.1 after 13.2 logs nothing and keeps 13.2, so a return to the newer version
    // is not reported again.
    const Case cases[] = {
        {nullptr, "6.1.0", nullptr, "6.1.0"},
        {"12.6", "13.1", "Major OS version update: 12.6 --> 13.1", "13.1"},
        {"13.1", "13.2", "Minor OS version update: 13.1 --> 13.2", "13.2"},
        {"13.2", "13.1", nullptr, "13.2"},
        {"6.1.0", "6.1.0", nullptr, "6.1.0"},
    };
    for (const Case& c : cases) {
        UserDefaults defaults(QStringLiteral("org.velmor.test.osversion"));
        // The rows share one settings domain, so the version kept by the row before must go;
        // otherwise the first-run row could find a stored value.
        defaults.removeObject(QStringLiteral("HighestOsVersion"));
        if (c.stored)
            defaults.setObject(QStringLiteral("HighestOsVersion"), Value(c.stored));
        QStringList lines;
        recordOperatingSystemVersion(defaults, QString::fromUtf8(c.running), [&](const QString& line) { lines.append(line); });
        EXPECT_EQ(lines, c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList()) << c.running;
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("HighestOsVersion")), QString::fromUtf8(c.kept)) << c.running;
    }
}

// The value is copied: the old key remains beside the new one.
TEST_F(InitTest, FavouriteCategorySettingMovesToItsNewName)
{
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDockKey"), Value(QStringLiteral("YES")));
    ASSERT_TRUE(initController());
    // Looks at the stored domain itself, so the value must really have been written under the new
    // name.
    EXPECT_EQ(defaults().persistentDomain().value(QStringLiteral("DisplayFavoriteCategoryInDock")), Value("YES"));
    EXPECT_TRUE(defaults().persistentDomain().contains(QStringLiteral("DisplayFavoriteCategoryInDockKey")));
}

// With both names present the new one wins, so the old YES, which stays in the settings, cannot
// undo a later NO at the next start.
TEST_F(InitTest, FavouriteCategorySettingAlreadyUnderItsNewNameStays)
{
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDockKey"), Value(QStringLiteral("YES")));
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("NO")));
    ASSERT_TRUE(initController());
    EXPECT_EQ(defaults().persistentDomain().value(QStringLiteral("DisplayFavoriteCategoryInDock")), Value("NO"));
}

// The first start clears the old update settings and marks the question about the system profile
// as asked.
TEST_F(InitTest, UpdateSettingsAreResetOnce)
{
    defaults().setObject(UpdateCheckInterval, Value(QStringLiteral("3600")));
    defaults().setObject(UpdateHasLaunchedBefore, Value(true));
    ASSERT_TRUE(initController());
    EXPECT_FALSE(defaults().persistentDomain().contains(UpdateCheckInterval));
    EXPECT_FALSE(defaults().persistentDomain().contains(UpdateHasLaunchedBefore));
    EXPECT_TRUE(defaults().boolForKey(UpdateAskedAboutSystemProfile));

    // Stands for the user choosing an interval after the reset. The second initController acts as
    // the next run and must leave 3600 alone.
    defaults().setObject(UpdateCheckInterval, Value(QStringLiteral("3600")));
    ASSERT_TRUE(initController());
    EXPECT_EQ(defaults().persistentDomain().value(UpdateCheckInterval), Value("3600"));
}

TEST_F(InitTest, ColleagueIsFoundByTheExactNumberOfOneOfTheirLines)
{
    // Builds a colleague with several lines, all of the type "work", from plain number strings.
    const auto colleague = [](const char* name, std::initializer_list<const char*> numbers) {
        QList<std::shared_ptr<PhoneNumber>> lines;
        for (const char* number : numbers)
            lines.append(PhoneNumber::phoneNumberWithNumber(QString::fromUtf8(number), QStringLiteral("work")));
        return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(QString::fromUtf8(name), std::nullopt, lines,
                                                                                           std::nullopt, std::nullopt, 3, nullptr);
    };
    // Ann has two numbers, and either must find her. Bob and Bob Again share 202, which makes the
    // order of the colleagues visible in the result.
    localUsers->addColleague(QStringLiteral("ann"), colleague("Ann", {"201", "+49301234201"}));
    localUsers->addColleague(QStringLiteral("bob"), colleague("Bob", {"202"}));
    localUsers->addColleague(QStringLiteral("bob2"), colleague("Bob Again", {"202"}));
    ASSERT_TRUE(initController());

    const auto found = [&](const std::optional<QString>& number) -> QString {
        const std::shared_ptr<Contact> contact = controller->bonjourContactWithExtension(number);
        return contact ? contact->name().value_or(QString()) : QStringLiteral("<none>");
    };
    EXPECT_EQ(found(QStringLiteral("201")), QStringLiteral("Ann"));
    EXPECT_EQ(found(QStringLiteral("+49301234201")), QStringLiteral("Ann"));
    EXPECT_EQ(found(QStringLiteral("202")), QStringLiteral("Bob")) << "the first colleague in the service's order";
    // "20" is the start of both 201 and 202, yet part of a number finds nobody. An empty or
    // missing number finds nobody either.
    EXPECT_EQ(found(QStringLiteral("20")), QStringLiteral("<none>")) << "no suffix match";
    EXPECT_EQ(found(QStringLiteral("")), QStringLiteral("<none>"));
    EXPECT_EQ(found(std::nullopt), QStringLiteral("<none>"));

    // Set after the start, with 201 found a moment before: the switch is read at the lookup, so it
    // takes effect without a restart.
    defaults().setObject(QStringLiteral("DisableInboundCallBonjourContactLookup"), Value(QStringLiteral("YES")));
    EXPECT_EQ(found(QStringLiteral("201")), QStringLiteral("<none>"));
}

} // namespace
} // namespace velmor::test
