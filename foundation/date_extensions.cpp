#include "foundation/date_extensions.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace QKFoundation {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The date as a local time of the current time zone. Milliseconds are enough for calendar
// fields; flooring keeps a date a fraction before midnight on its own day.
QDateTime localDateTime(velmor::Date date)
{
    const double msecs = std::floor(date.unixTime() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::LocalTime);
}

velmor::Date dateOf(const QDateTime& dateTime)
{
    return velmor::Date::fromUnixTime(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

// Whole days and the second of the day for a time of day that may run past 24 hours or
// below zero.
std::pair<std::int64_t, int> splitSeconds(std::int64_t seconds)
{
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    return {days, static_cast<int>(rest)};
}

std::optional<velmor::Date> dateAtSecondOfDay(QDate day, std::int64_t secondOfDay, const QTimeZone& zone, bool local)
{
    const auto [extraDays, rest] = splitSeconds(secondOfDay);
    day = day.addDays(extraDays);
    if (!day.isValid())
        return std::nullopt;
    const QTime time = QTime(0, 0).addSecs(rest);
    const QDateTime dateTime = local ? QDateTime(day, time, Qt::LocalTime) : QDateTime(day, time, zone);
    if (!dateTime.isValid())
        return std::nullopt;
    return dateOf(dateTime);
}

} // namespace

std::optional<velmor::Date> dateWithYear(std::int64_t year, std::uint64_t month, std::uint64_t day, std::uint64_t hour,
                                         std::uint64_t minute, std::uint64_t second, const QTimeZone& timeZone)
{
    // Beyond these bounds the carried-over fields cannot name a date anyway.
    constexpr std::uint64_t kFieldLimit = 1'000'000'000;
    if (year == 0 || year < -1'000'000 || year > 1'000'000 || month > kFieldLimit || day > kFieldLimit || hour > kFieldLimit ||
        minute > kFieldLimit || second > kFieldLimit || !timeZone.isValid())
        return std::nullopt;
    QDate first(static_cast<int>(year), 1, 1);
    if (!first.isValid())
        return std::nullopt;
    // Month 0 and day 0 are the last month and day before the first, as a calendar counts.
    first = first.addMonths(static_cast<int>(month) - 1).addDays(static_cast<qint64>(day) - 1);
    const auto seconds = static_cast<std::int64_t>(hour * 3600 + minute * 60 + second);
    return dateAtSecondOfDay(first, seconds, timeZone, false);
}

velmor::Date dateWithDate(velmor::Date date, std::int64_t hour, std::int64_t minute, std::int64_t second)
{
    const QDate day = localDateTime(date).date();
    if (const auto result = dateAtSecondOfDay(day, hour * 3600 + minute * 60 + second, QTimeZone(), true))
        return *result;
    return date;
}

std::int64_t calendarDaysBetween(velmor::Date first, velmor::Date second)
{
    return localDateTime(first).date().daysTo(localDateTime(second).date());
}

bool isEarlierThan(velmor::Date date, velmor::Date other)
{
    return date < other;
}

bool isLaterThan(velmor::Date date, velmor::Date other)
{
    return date > other;
}

bool isWithinOneSecondFrom(velmor::Date date, velmor::Date other)
{
    return std::fabs(date.secondsSinceReferenceDate - other.secondsSinceReferenceDate) <= 1.0;
}

bool isAtLeastOneSecondEarlierThan(velmor::Date date, velmor::Date other)
{
    return other.secondsSinceReferenceDate - date.secondsSinceReferenceDate >= 1.0;
}

bool isAtLeastOneSecondLaterThan(velmor::Date date, velmor::Date other)
{
    return date.secondsSinceReferenceDate - other.secondsSinceReferenceDate >= 1.0;
}

velmor::Date roundedDate(velmor::Date date)
{
    return velmor::Date{std::floor(date.secondsSinceReferenceDate + 0.5)};
}

std::int64_t calendarWeek(velmor::Date date)
{
    return localDateTime(date).date().weekNumber();
}

std::int64_t yearForCalendarWeek(velmor::Date date)
{
    int year = 0;
    localDateTime(date).date().weekNumber(&year);
    return year;
}

std::int64_t calendarMonth(velmor::Date date)
{
    return localDateTime(date).date().month();
}

std::int64_t calendarQuarter(velmor::Date date)
{
    return (calendarMonth(date) + 2) / 3;
}

std::int64_t calendarYear(velmor::Date date)
{
    return localDateTime(date).date().year();
}

} // namespace QKFoundation
