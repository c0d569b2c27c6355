/*
 * Checks calendar calculations on velmor::Date, which counts seconds from 2001-01-01 00:00 UTC.
 * Most tests first fix the current time zone with a scoped object and then build their dates from
 * local clock fields, so the zone object has to exist before the first date is made. The cases
 * concentrate on the places where simple arithmetic on seconds goes wrong: ISO weeks around New
 * Year, days of 23 or 25 hours, and fields that carry over. The last two tests work on plain
 * second counts and need no zone.
 */
#include "foundation/date_extensions.h"

#include "test_environment.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using velmor::Date;

// Runs a test in one time zone: TZ is what "the current time zone" means.
class InTimeZone {
public:
    // The member is initialised before the body runs, so tzset() already finds the new TZ. The C
    // library keeps its own copy of the zone data, which this call refreshes.
    explicit InTimeZone(const char* zone)
        : m_env("TZ", zone)
    {
        tzset();
    }
    ~InTimeZone() { tzset(); }
    InTimeZone(const InTimeZone&) = delete;
    InTimeZone& operator=(const InTimeZone&) = delete;

private:
    velmor::test::ScopedEnv m_env;
};

// A local time of the current time zone, as a Date.
Date local(int y, int mo, int d, int h, int mi, int s = 0)
{
    // The fields are read in whatever zone is current at the time of the call, so the same
    // arguments give different instants under UTC and Berlin.
    const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    return Date::fromUnixTime(static_cast<double>(dt.toSecsSinceEpoch()));
}

TEST(DateExtensions, IsoWeekMonthQuarterAndYear)
{
    const InTimeZone utc("UTC");
    struct Case {
        int y, m, d;
        // weekYear is the year that the ISO week belongs to. It differs from the calendar year
        // near New Year: 2021-01-01 lies in week 53 of 2020.
        std::int64_t week, weekYear, month, quarter, year;
    };
    // The last two rows are neighbouring days in the same week 26 but in quarters 2 and 3, so the
    // quarter must come from the month and not from the week. 2021-02-14 is a Sunday and still
    // counts to week 6, because ISO weeks start on Monday.
    const Case cases[] = {
        {2021, 1, 1, 53, 2020, 1, 1, 2021},                                       // a Friday: the last week of 2020
        {2020, 12, 31, 53, 2020, 12, 4, 2020}, {2021, 1, 4, 1, 2021, 1, 1, 2021}, // the first Monday
        {2019, 12, 30, 1, 2020, 12, 4, 2019},                                     // a Monday in week 1 of the next year
        {2021, 2, 14, 6, 2021, 2, 1, 2021},    {2021, 4, 1, 13, 2021, 4, 2, 2021},
        {2021, 6, 30, 26, 2021, 6, 2, 2021},   {2021, 7, 1, 26, 2021, 7, 3, 2021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        // Noon keeps the date well away from both day boundaries.
        const Date date = local(c.y, c.m, c.d, 12, 0);
        EXPECT_EQ(QKFoundation::calendarWeekOf(date), c.week);
        EXPECT_EQ(QKFoundation::yearForCalendarWeekOf(date), c.weekYear);
        EXPECT_EQ(QKFoundation::calendarMonth(date), c.month);
        EXPECT_EQ(QKFoundation::calendarQuarterOf(date), c.quarter);
        EXPECT_EQ(QKFoundation::calendarYear(date), c.year);
    }
}

TEST(DateExtensions, CalendarFieldsFollowTheCurrentTimeZone)
{
    // 2020-12-31 23:30 UTC is already 2021 in Berlin.
    const Date instant = Date::fromUnixTime(static_cast<double>(QDateTime(QDate(2020, 12, 31), QTime(23, 30), Qt::UTC).toSecsSinceEpoch()));
    {
        const InTimeZone utc("UTC");
        EXPECT_EQ(QKFoundation::calendarYear(instant), 2020);
        EXPECT_EQ(QKFoundation::calendarMonth(instant), 12);
    }
    {
        const InTimeZone berlin("Europe/Berlin");
        EXPECT_EQ(QKFoundation::calendarYear(instant), 2021);
        EXPECT_EQ(QKFoundation::calendarMonth(instant), 1);
        // In Berlin the instant is 00:30 on 1 January 2021. That day still belongs to week 53 of
        // 2020, so the week year stays behind the calendar year.
        EXPECT_EQ(QKFoundation::yearForCalendarWeek(instant), 2020);
    }
}

TEST(DateExtensions, CalendarDaysCountDayBoundariesNotHours)
{
    const InTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* what;
        Date first, second;
        // Counts the midnights crossed, with a sign for the direction. Two minutes over midnight
        // give 1, almost 24 hours within one day give 0.
        std::int64_t days;
    };
    // Dividing the elapsed seconds by 86400 would fail here: from 23:30 to 23:30 over the spring
    // change only 23 hours pass, which would round down to 0 days instead of 1.
    const Case cases[] = {
        {"23:59 to 00:01 next day", local(2021, 5, 3, 23, 59), local(2021, 5, 4, 0, 1), 1},
        {"within one day", local(2021, 5, 3, 0, 1), local(2021, 5, 3, 23, 59), 0},
        {"backwards", local(2021, 5, 4, 0, 1), local(2021, 5, 3, 23, 59), -1},
        // The night the clocks go forward: 23 hours from one evening to the next.
        {"over the spring change", local(2021, 3, 27, 23, 30), local(2021, 3, 28, 23, 30), 1},
        {"into the spring change day", local(2021, 3, 27, 23, 59), local(2021, 3, 28, 3, 0), 1},
        // The night the clocks go back: 25 hours from one midnight to the next.
        {"over the autumn change", local(2021, 10, 31, 0, 30), local(2021, 11, 1, 0, 10), 1},
        {"a month", local(2021, 3, 1, 12, 0), local(2021, 4, 1, 12, 0), 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QKFoundation::calendarDaysBetween(c.first, c.second), c.days);
    }
}

TEST(DateExtensions, ModifiedTimeOfDayStaysOnTheDayAcrossDaylightSavingChanges)
{
    const InTimeZone berlin("Europe/Berlin");
    const Date springNoon = local(2021, 3, 28, 12, 0);
    // Keeps the day of the given date and replaces its time. Subtracting a fixed 11 hours from
    // noon would land on 00:00, because the clock skips an hour in between.
    const Date one = QKFoundation::dateWithDate(springNoon, 1, 0, 0);
    const Date three = QKFoundation::dateWithDate(springNoon, 3, 0, 0);
    EXPECT_EQ(one, local(2021, 3, 28, 1, 0));
    // 01:00 CET and 03:00 CEST lie one hour apart.
    EXPECT_DOUBLE_EQ(three.secondsSinceReferenceDate - one.secondsSinceReferenceDate, 3600.0);

    const Date autumnNoon = local(2021, 10, 31, 12, 0);
    const Date midnight = QKFoundation::dateWithDate(autumnNoon, 0, 0, 0);
    const Date evening = QKFoundation::dateWithDate(autumnNoon, 23, 59, 59);
    // The autumn day has 25 hours. From 00:00:00 to 23:59:59 that is 25 * 3600 - 1 = 89999
    // seconds, one hour more than on an ordinary day.
    EXPECT_DOUBLE_EQ(evening.secondsSinceReferenceDate - midnight.secondsSinceReferenceDate, 25 * 3600.0 - 1);
    EXPECT_EQ(QKFoundation::calendarDaysBetween(midnight, evening), 0);
}

TEST(DateExtensions, DateFromFieldsInAGivenTimeZone)
{
    const InTimeZone tokyo("Asia/Tokyo");        // the current zone must not matter
    // 20 * 365 + 5 = 7305 days; the leap years are 2004, 2008, 2012, 2016 and 2020.
    const double newYear2021 = 7305.0 * 86400.0; // 2001-01-01 to 2021-01-01: 20 years, 5 leap days
    const QTimeZone utc = QTimeZone::utc();
    const QTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* what;
        std::int64_t y;
        std::uint64_t mo, d, h, mi, s;
        // Only a reference, so the zone objects above must outlive the table.
        const QTimeZone& zone;
        double expected;
    };
    // Midnight in Berlin comes an hour before midnight UTC, hence the minus 3600. In summer Berlin
    // is two hours ahead: 1 July is 181 days after New Year, and 12:00 there is 10:00 UTC.
    const Case cases[] = {
        {"midnight UTC", 2021, 1, 1, 0, 0, 0, utc, newYear2021},
        {"midnight in Berlin", 2021, 1, 1, 0, 0, 0, berlin, newYear2021 - 3600},
        {"summer time in Berlin", 2021, 7, 1, 12, 0, 0, berlin, newYear2021 + 181 * 86400.0 + 10 * 3600},
        {"month 13 carries into the next year", 2020, 13, 1, 0, 0, 0, utc, newYear2021},
        {"seconds carry into minutes and days", 2020, 12, 31, 23, 59, 60, utc, newYear2021},
        {"the reference date", 2001, 1, 1, 0, 0, 0, utc, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto date = QKFoundation::dateWithYear(c.y, c.mo, c.d, c.h, c.mi, c.s, c.zone);
        // Stops here on an empty result, because the next line dereferences it.
        ASSERT_TRUE(date);
        EXPECT_DOUBLE_EQ(date->secondsSinceReferenceDate, c.expected);
    }
    // Year 0 gives no date, unlike a month or second that is too large, which carries over.
    EXPECT_FALSE(QKFoundation::dateWithYear(0, 1, 1, 0, 0, 0, utc));
}

TEST(DateExtensions, ComparisonsWithOneSecondTolerance)
{
    struct Case {
        double a, b;
        bool earlier, later, within, atLeastEarlier, atLeastLater;
    };
    // Both bounds include the exact second: 99.0 against 100.0 is within one second and also at
    // least one second earlier. At 99.001 only the first holds, at 98.999 only the second.
    const Case cases[] = {
        {100.0, 100.0, false, false, true, false, false}, {99.0, 100.0, true, false, true, true, false}, // exactly one second
        {99.001, 100.0, true, false, true, false, false},                                                // less than one second
        {98.999, 100.0, true, false, false, true, false}, {101.0, 100.0, false, true, true, false, true},
        {100.5, 100.0, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const Date a{c.a};
        const Date b{c.b};
        EXPECT_EQ(QKFoundation::isEarlierThan(a, b), c.earlier);
        EXPECT_EQ(QKFoundation::isLaterThan(a, b), c.later);
        EXPECT_EQ(QKFoundation::isWithinOneSecondFrom(a, b), c.within);
        EXPECT_EQ(QKFoundation::isAtLeastOneSecondEarlierThan(a, b), c.atLeastEarlier);
        EXPECT_EQ(QKFoundation::isAtLeastOneSecondLaterThan(a, b), c.atLeastLater);
    }
}

TEST(DateExtensions, RoundedDateRoundsHalvesUp)
{
    // Halves go towards the larger number, also below zero: -1.5 becomes -1, where std::round
    // would give -2.
    const std::pair<double, double> cases[] = {{10.5, 11.0}, {10.49, 10.0}, {-0.5, 0.0}, {-1.5, -1.0}, {-1.51, -2.0}, {7.0, 7.0}};
    for (const auto& [seconds, rounded] : cases)
        EXPECT_EQ(QKFoundation::roundedDate(Date{seconds}).secondsSinceReferenceDate, rounded) << seconds;
}

} // namespace
