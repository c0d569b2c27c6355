/*
 * Drives a call tracker with a clock moved by hand and a store whose content the tests read
 * directly, and checks how points grow with calls, shrink with time and get saved. A typical test
 * puts points and a last run in place, starts the tracker, then counts calls or advances the
 * clock. The start already runs a first check, which drops unusable entries, catches up on missed
 * days and saves. Further checks follow every 600 seconds, and a check applies decay only when
 * strictly more than 86400 seconds have passed since the last run. The notification count tells
 * how many changes were announced.
 */
#include "call_tracker_fixture.h"

#include "contacts/Contact.h"

#include "captured_stderr.h"
#include "log_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using testing::AllOf;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace velmor::test {
namespace {

// Multiplies day by day instead of raising to a power, so that rounding builds up as it does in a
// tracker that decays once per day. With the factor 0.97716, 30000 becomes 29314.8 after one day
// and about 28645.25 after two.
double decayed(double points, int days)
{
    for (int day = 0; day < days; ++day)
        points *= CallTracker::kDecayFactorPerDay;
    return points;
}

// The string matchers of gmock work on std::string, which is also printed readably when a check
// fails.
std::string text(const QString& s)
{
    return s.toStdString();
}

// ---- Start-up and the catch-up decay

TEST_F(CallTrackerFixture, FirstRunStoresNowAndAppliesNoDecay)
{
    store->points = {{u"0301"_s, 30000}};
    const auto tracker = startTracker();

    // Without a recorded last run there is nothing to count days from, so the start time becomes
    // the last run and the points stay as they are.
    EXPECT_EQ(storedLastRun(), Value(kStart));
    EXPECT_EQ(tracker->lastRun(), kStart);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store->points, (Dictionary{{u"0301"_s, 30000}}));
    // The first check saves even though nothing has changed.
    EXPECT_EQ(store->saves, 1);
}

// The decays field is also the expected number of notifications, because every day caught up
// announces one change.
struct CatchUpCase {
    const char* name;
    double points;
    double secondsSinceLastRun; // negative: the last run lies in the future
    int decays;
};

// GoogleTest finds this by its argument type; without it a failing case would be shown as the raw
// bytes of the struct.
void PrintTo(const CatchUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class CatchUpTest : public CallTrackerFixture, public testing::WithParamInterface<CatchUpCase> {};

TEST_P(CatchUpTest, AppliesEveryFullDayOnceAndCountsTheNextDayFromNow)
{
    const CatchUpCase& c = GetParam();
    const Date lastRun{kStart.secondsSinceReferenceDate - c.secondsSinceLastRun};
    setStoredLastRun(Value(lastRun));
    // The second number keeps the tracker from running out of points: 1e9 takes 897 decays to fall
    // to 1, more than the longest case here. So the days, and not the end of the points, decide
    // how many decays are counted.
    store->points = {{u"0301"_s, c.points}, {u"0302"_s, 1e9}};

    const auto tracker = startTracker();

    EXPECT_EQ(notifications, c.decays);
    const double expected = decayed(c.points, c.decays);
    // The tracker keeps a number only while more than 1 point is left. At 1 or less the entry is
    // gone from the store and from the list of numbers, not kept as zero.
    if (expected > 1.0) {
        EXPECT_DOUBLE_EQ(store->points.value(u"0301"_s).real(), expected);
        // The store keeps the fraction, while reading the points cuts it off.
        EXPECT_EQ(tracker->pointsForNumber(u"0301"_s), static_cast<std::int32_t>(expected));
    } else {
        EXPECT_FALSE(store->points.contains(u"0301"_s));
        EXPECT_THAT(text(tracker->numbers().join(u' ')), Not(HasSubstr("0301")));
    }
    // The last run moves only when decay was applied. If it moved at every check, 600 seconds at a
    // time, a full day would never add up. After a decay it becomes now, so the five odd hours of
    // the ten-day case are dropped.
    const Date expectedLastRun = c.decays > 0 ? kStart : lastRun;
    EXPECT_EQ(tracker->lastRun(), expectedLastRun);
    EXPECT_EQ(storedLastRun(), Value(expectedLastRun));
}

// The half seconds put each case just past a boundary, since exactly 86400 seconds is not yet a
// full day. From 10000 points, about 1.015 are left after 398 decays and about 0.99 after 399, so
// the number is forgotten on day 399. The names become part of the test names and must therefore
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Days, CatchUpTest,
                         testing::Values(CatchUpCase{"ExactlyOneDayIsNotYetADay", 30000, 86400.0, 0},
                                         CatchUpCase{"HalfASecondMoreIsOneDay", 30000, 86400.5, 1},
                                         CatchUpCase{"TwoDays", 30000, 172800.5, 2},
                                         CatchUpCase{"TenDaysAndSomeHours", 30000, 10 * 86400.0 + 5 * 3600.0, 10},
                                         CatchUpCase{"LastCallStillRemembered", 10000, 398 * 86400.0 + 0.5, 398},
                                         CatchUpCase{"LastCallForgottenAtDay399", 10000, 399 * 86400.0 + 0.5, 399},
                                         CatchUpCase{"LastRunWithinADayInTheFuture", 30000, -86400.0, 0}),
                         [](const testing::TestParamInfo<CatchUpCase>& param) { return std::string(param.param.name); });

struct ClockJumpCase {
    const char* name;
    Dictionary points;
    int decays;
};

// A clock moved decades away: the catch-up ends where the points end.
TEST_F(CallTrackerFixture, CatchUpAfterDecadesStopsOnceNoPointsRemain)
{
    // This is 7305 days, far more than the decays expected in any of the cases below.
    const double decades = 20 * 365.25 * kDay; // still after 2001, when points could first exist
    // The largest value falls to about 1.00003 after 930 decays, still just above 1, so it takes
    // the 931st to forget it.
    const ClockJumpCase cases[] = {
        {"one call", {{u"0301"_s, 10000}}, 399},
        {"no points", {}, 0},
        {"the most points there can be", {{u"0301"_s, std::numeric_limits<std::int32_t>::max()}}, 931},
    };
    for (const ClockJumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        setStoredLastRun(Value(Date{kStart.secondsSinceReferenceDate - decades}));
        store->points = c.points;

        const auto tracker = startTracker();

        // Exact counts in each round rely on the notifications being counted anew for each case.
        EXPECT_EQ(notifications, c.decays);
        EXPECT_TRUE(store->points.isEmpty());
        // The last run moves to now even in the case without points, where no decay was announced.
        // Otherwise the old date would still be there when the first call is counted.
        EXPECT_EQ(storedLastRun(), Value(kStart));
    }
}

// ---- The check every 600 seconds

TEST_F(CallTrackerFixture, ChecksEvery600SecondsAndDecaysOnlyAfterAFullDayFromAFutureLastRun)
{
    // An hour ahead is within the one day that is tolerated, so this last run is kept and decay
    // waits until a day after it.
    const Date lastRun{kStart.secondsSinceReferenceDate + 3600.0}; // the clock was set back an hour
    setStoredLastRun(Value(lastRun));
    store->points = {{u"0301"_s, 30000}};
    const auto tracker = startTracker();

    // The check at lastRun + 86400 (the 150th) finds exactly one day: not yet a full one.
    scheduler.advance(3600.0 + kDay);
    // 3600 + 86400 seconds hold 150 checks of 600 seconds, and the start saved once before them.
    // Each check saves, whether or not points changed.
    EXPECT_EQ(store->saves, 1 + 150);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store->points.value(u"0301"_s), Value(30000));

    // The 151st check finds 87000 seconds since the last run, more than a day, and applies a
    // single decay.
    scheduler.advance(CallTracker::kCheckInterval);
    EXPECT_EQ(notifications, 1);
    EXPECT_DOUBLE_EQ(store->points.value(u"0301"_s).real(), 30000 * CallTracker::kDecayFactorPerDay);
    EXPECT_EQ(storedLastRun(), Value(scheduler.now())); // the 600 s past the day are dropped
}

TEST_F(CallTrackerFixture, DestroyedTrackerLeavesNoCheckBehind)
{
    auto tracker = startTracker();
    // Exactly one check is waiting at a time; destroying the tracker has to cancel it, or it would
    // run on an object that is gone.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    tracker.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(CallTracker::kCheckInterval);
    // Still only the save made at the start.
    EXPECT_EQ(store->saves, 1);
}

// ---- Counting calls and reading points

TEST_F(CallTrackerFixture, CallsAddPointsThatReachTheStoreAtTheNextCheck)
{
    const auto tracker = startTracker();
    for (int call = 0; call < 3; ++call)
        tracker->noteCallForNumber(u"0301"_s);

    EXPECT_EQ(tracker->pointsForNumber(u"0301"_s), 30000);
    EXPECT_EQ(tracker->pointsForNumber(u"0999"_s), 0);
    EXPECT_EQ(notifications, 3);
    // A call is announced at once, but the store sees it only at the next check.
    EXPECT_TRUE(store->points.isEmpty());

    scheduler.advance(CallTracker::kCheckInterval);
    EXPECT_EQ(store->points, (Dictionary{{u"0301"_s, 30000}}));
    EXPECT_TRUE(store->points.value(u"0301"_s).isInteger());

    // 30000 * 0.97716 = 29314.8, read as 29314.
    tracker->adjustPoints();
    EXPECT_EQ(tracker->pointsForNumber(u"0301"_s), 29314);
}

TEST_F(CallTrackerFixture, DecayedPointsLoseTheirFractionWhenReadAndCounted)
{
    // This is 9771.6, a value with a fraction as a decay leaves it.
    store->points = {{u"0301"_s, 10000 * CallTracker::kDecayFactorPerDay}};
    const auto tracker = startTracker();

    const CallPointsProvider& ranking = *tracker; // as the contacts' ranking reads it
    EXPECT_EQ(ranking.pointsForNumber(u"0301"_s), 9771);
    // The call is added to the whole points, 9771 + 10000 = 19771. The fraction .6 is lost for
    // good, and the sum is stored as an integer again.
    tracker->noteCallForNumber(u"0301"_s);
    EXPECT_EQ(tracker->pointsForNumber(u"0301"_s), 19771);
    scheduler.advance(CallTracker::kCheckInterval);
    EXPECT_EQ(store->points.value(u"0301"_s), Value(19771));
    EXPECT_TRUE(store->points.value(u"0301"_s).isInteger());
}

// Contacts keep their ranking while the tracker's stamp stays: every change of the points
// must show in it, or the completion list would keep an old order.
TEST_F(CallTrackerFixture, AContactsRankingFollowsEveryChangeOfThePoints)
{
    store->points = {{u"0301"_s, 30000}};
    const auto tracker = startTracker();
    const auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        u"Anna"_s, std::nullopt,
        {PhoneNumber::phoneNumberWithNumber(u"0300"_s, kNumberTypeWork), PhoneNumber::phoneNumberWithNumber(u"0301"_s, kNumberTypeHome)},
        std::nullopt, u"anna"_s, ContactSourceAddressBook, nullptr);

    // This first reading gives the contact a ranking to keep; without it, the later checks could
    // not catch a stale one. The likeliness is the sum over both numbers, here 0 + 30000.
    EXPECT_EQ(contact->callLikeliness(*tracker), 30000);
    tracker->noteCallForNumber(u"0300"_s);
    EXPECT_EQ(contact->callLikeliness(*tracker), 40000);
    // 0301 still leads with 30000 against 10000. Three more calls bring 0300 to 40000, and the
    // index has to change to 0.
    EXPECT_EQ(contact->indexOfMostLikelyNumber(*tracker), 1);
    for (int i = 0; i < 3; ++i)
        tracker->noteCallForNumber(u"0300"_s);
    EXPECT_EQ(contact->indexOfMostLikelyNumber(*tracker), 0);
    tracker->adjustPoints();
    EXPECT_EQ(contact->callLikeliness(*tracker), tracker->pointsForNumber(u"0300"_s) + tracker->pointsForNumber(u"0301"_s));
    // Before the decay the sum was 70000. Each number loses its fraction separately when read, so
    // the new sum is 39086 + 29314 = 68400.
    EXPECT_LT(contact->callLikeliness(*tracker), 70000);
}

TEST_F(CallTrackerFixture, CountingSaturatesAtTheLargestPoints)
{
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    // Only 5 points of room are left for a call worth 10000; a plain 32-bit addition would
    // overflow.
    store->points = {{u"0301"_s, most - 5}};
    const auto tracker = startTracker();

    tracker->noteCallForNumber(u"0301"_s);
    EXPECT_EQ(tracker->pointsForNumber(u"0301"_s), most);
}

TEST_F(CallTrackerFixture, EmptyNumberIsRefusedButStillAnnounced)
{
    const auto tracker = startTracker();
    CapturedStderr captured;
    // A null string and an empty one are treated alike: one log message and one notification each,
    // but no entry.
    tracker->noteCallForNumber(QString());
    tracker->noteCallForNumber(u""_s);

    EXPECT_THAT(logMessages(captured.text()), Contains("no number").Times(2));
    EXPECT_TRUE(tracker->numbers().isEmpty());
    EXPECT_EQ(notifications, 2);
}

TEST_F(CallTrackerFixture, DecayForgetsNumbersAtOneOrLess)
{
    // The limit is applied after multiplying: 1.02 becomes about 0.997 and is forgotten, 1.03
    // stays just above 1, and a negative value is always below the limit.
    store->points = {{u"a"_s, 1.02}, {u"b"_s, 1.03}, {u"c"_s, 5}, {u"d"_s, -40}};
    const auto tracker = startTracker();

    tracker->adjustPoints();
    EXPECT_EQ(tracker->numbers(), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(tracker->pointsForNumber(u"c"_s), 4); // 4.8858
    EXPECT_EQ(tracker->pointsForNumber(u"b"_s), 1); // 1.0065
}

// ---- The notification

TEST_F(CallTrackerFixture, ChangesAreAnnouncedWithTheTrackerAsObject)
{
    const auto tracker = startTracker();
    QList<Notification> received;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(u"QKCallTrackerDatabaseDidChange"_s, tracker.get(),
                                                                                [&](const Notification& n) { received.append(n); });

    tracker->noteCallForNumber(u"0301"_s);
    ASSERT_EQ(received.size(), 1);
    // The sender comes with the notification, so an observer can tell which tracker changed; the
    // points themselves are not in userInfo and have to be read from it.
    EXPECT_EQ(received[0].object, tracker.get());
    EXPECT_TRUE(received[0].userInfo.isEmpty());

    tracker->adjustPoints();
    EXPECT_EQ(received.size(), 2);
    scheduler.advance(CallTracker::kCheckInterval); // a check without a full day changes nothing
    EXPECT_EQ(received.size(), 2);
}

// ---- Points read from the store

TEST_F(CallTrackerFixture, StoredPointsThatAreNoFiniteNumberInRangeAreDroppedAndLogged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The range is that of a 32-bit integer once the fraction is cut off, so 2147483647.9 is still
    // accepted and read as 2147483647.
    const Dictionary kept{{u"int"_s, 5},
                          {u"real"_s, 2.5},
                          {u"negative"_s, -3},
                          {u"most"_s, 2147483647},
                          {u"mostReal"_s, 2147483647.9},
                          {u"least"_s, -2147483648LL}};
    // 2147483648.0 is the first real too large to fit. The type counts as well: the text "12" is
    // not parsed, and a bool or a date is not taken as a number.
    const Dictionary dropped{{u"nan"_s, nan},
                             {u"infinite"_s, infinity},
                             {u"minusInfinite"_s, -infinity},
                             {u"bigReal"_s, 2147483648.0},
                             {u"bigInt"_s, 5000000000LL},
                             {u"hugeUnsigned"_s, Value::fromUnsigned(~0ULL)},
                             {u"text"_s, u"12"_s},
                             {u"bool"_s, true},
                             {u"date"_s, Value(kStart)}};
    Dictionary stored = kept;
    stored.insert(dropped);
    store->points = stored;

    CapturedStderr captured;
    const auto tracker = startTracker();
    const QStringList messages = logMessages(captured.text());

    // The first check has already written the cleaned points back, with the kept values unchanged.
    EXPECT_EQ(store->points, kept);
    EXPECT_EQ(tracker->pointsForNumber(u"mostReal"_s), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negative could not
    // be written as an int literal.
    EXPECT_EQ(tracker->pointsForNumber(u"least"_s), -2147483647 - 1);
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
        EXPECT_THAT(text(messages.join(u'\n')), HasSubstr("points of number " + text(it.key()) + ":")) << text(it.key());
    // One message for each dropped entry, and therefore none for a kept one.
    EXPECT_EQ(messages.size(), dropped.size());
}

// ---- The last run

TEST_F(CallTrackerFixture, LastRunTakesDatesAndOlderDateStringsAndElseNow)
{
    const auto tracker = startTracker();
    // Moves now away from the start time, so that falling back to now cannot be confused with
    // keeping the last run set at the start. 60 seconds is too short for a check to run in
    // between.
    scheduler.advance(60.0);
    const Date now = scheduler.now();
    // Before the tracker's start: a last run more than a day ahead would count as now.
    const Date march{QDateTime(QDate(2023, 3, 1), QTime(16, 45, 10), Qt::UTC).toSecsSinceEpoch() - Date::kUnixEpochOffset};

    struct Case {
        const char* name;
        Value value;
        Date expected;
        const char* logged; // null: nothing
    };
    // Both strings name the same moment: 17:45:10 at +0100 and 10:45:10 at -0600 are 16:45:10 UTC.
    // February 30 is not rolled over into March, and a bare number is not taken as seconds. The
    // failing cases follow valid ones, so they also show that the previous last run is replaced
    // and not kept.
    const Case cases[] = {
        {"date", Value(march), march, nullptr},
        {"date string", u"2023-03-01 17:45:10 +0100"_s, march, "Converting date string 2023-03-01 17:45:10 +0100 to date"},
        {"western zone", u"2023-03-01 10:45:10 -0600"_s, march, "Converting date string"},
        {"string of no date", u"yesterday"_s, now, "Trying to set string instance as date, using current date instead."},
        {"impossible day", u"2024-02-30 10:00:00 +0000"_s, now, "Trying to set string instance"},
        {"number", 725000000, now, "Trying to set integer instance as date, using current date instead."},
        {"date that is not finite", Value(Date{std::numeric_limits<double>::infinity()}), now, "Trying to set date instance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStderr captured;
        tracker->setLastRun(c.value);
        const QString log = captured.text();
        EXPECT_EQ(tracker->lastRun(), c.expected);
        if (c.logged)
            EXPECT_THAT(text(log), HasSubstr(c.logged));
        else
            EXPECT_TRUE(log.isEmpty()) << text(log);
    }
}

// A last run that no clock can have recorded: before any point existed, it would forget
// every point at once; far in the future, it would hold decay off for good. It counts as
// now, and that is said.
TEST_F(CallTrackerFixture, AnAbsurdLastRunCountsAsNow)
{
    const double year1 = -63113904000.0;    // 0001-01-01
    const double year9999 = 252423993599.0; // 9999-12-31 23:59:59
    const struct {
        const char* name;
        double lastRun;
        bool fromNow; // lastRun counts from now, not from 2001
        const char* logged;
    } cases[] = {
        {"year 1", year1, false, "lies before any point can have existed"},
        {"a second before 2001", -1.0, false, "lies before any point can have existed"},
        {"9999-12-31", year9999, false, "lies more than a day in the future"},
        {"1e300 seconds", 1e300, false, "lies more than a day in the future"},
        {"three days ahead", 3 * kDay, true, "lies more than a day in the future"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each round, because the end of the round moves the clock on by more than a
        // day.
        const Date now = scheduler.now();
        const double lastRun = c.fromNow ? now.secondsSinceReferenceDate + c.lastRun : c.lastRun;
        // Clears the last run that the previous round left behind.
        useFreshStandardDefaults(QStringLiteral("CallTrackerTest"));
        // Stored as an older version or another program may have left it.
        UserDefaults::standard().setPersistentDomain({{QStringLiteral("CallTrackerLastRun"), Value(Date{lastRun})}});
        store->points = {{u"0301"_s, 30000}};
        CapturedStderr captured;
        const auto tracker = startTracker();
        const QString log = captured.text();

        EXPECT_EQ(tracker->lastRun(), now);
        EXPECT_EQ(notifications, 0);
        // A last run in year 1 taken at its word would mean hundreds of thousands of days of decay
        // and leave no points.
        EXPECT_EQ(store->points.value(u"0301"_s), Value(30000));
        EXPECT_EQ(storedLastRun(), Value(now));
        // A date a property list can hold reaches the tracker, which says why it is not used.
        if (std::abs(c.lastRun) < 2.3e18) {
            // Only the 1e300 case does not get here, so for that one just the result is checked,
            // not the message.
            EXPECT_THAT(text(log), HasSubstr(c.logged));
        }
        // Decay goes on a day from now.
        scheduler.advance(kDay + CallTracker::kCheckInterval);
        // The 144th check finds exactly one day and does nothing; the 145th, 600 seconds later,
        // applies the one decay.
        EXPECT_EQ(notifications, 1);
    }
    // The same holds for a date set while running.
    const auto tracker = startTracker();
    tracker->setLastRun(Value(Date{year9999}));
    EXPECT_EQ(tracker->lastRun(), scheduler.now());
}

TEST_F(CallTrackerFixture, StoredDateStringIsReadAtStart)
{
    setStoredLastRun(u"2023-10-21 00:00:00 +0000"_s); // five days and eight hours before the start
    store->points = {{u"0301"_s, 30000}};
    const auto tracker = startTracker();

    // The eight hours beyond the fifth day do not count and are dropped, as the last run becomes
    // the start time.
    EXPECT_EQ(notifications, 5);
    EXPECT_EQ(storedLastRun(), Value(kStart));
    // Once the tracker has moved the last run on, the string is replaced by a real date.
    EXPECT_TRUE(storedLastRun().isDate());
}

} // namespace
} // namespace velmor::test
