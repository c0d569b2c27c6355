#pragma once

// The QKFoundation date operations: construction from calendar fields, comparison with
// one-second tolerances, whole-second rounding and calendar fields by the ISO 8601 week
// rules.
//
// Dates are velmor::Date (seconds since 2001-01-01 00:00:00 UTC). "The current calendar"
// is the proleptic Gregorian calendar in the process's local time zone (TZ), read anew on
// every call, so calendar days and fields follow daylight-saving changes. No state: any
// thread may call them.
//
// The operations named "...Of" take the date they work on as their argument; they are the
// same operations as the forms without "Of", kept under both names because callers use both.

#include "foundation/export.h"

#include "core/value.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace QKFoundation {

// ---- Making dates

// The point in time of those fields in the Gregorian calendar and `timeZone`. Fields out
// of their range carry over as a calendar does (month 13 is January of the next year,
// second 90 is a minute and a half); a local time that a daylight-saving change skips
// lies after the change. std::nullopt when the year gives no date (year 0 or out of range).
QKFOUNDATION_EXPORT std::optional<velmor::Date> dateWithYear(std::int64_t year, std::uint64_t month, std::uint64_t day, std::uint64_t hour,
                                                             std::uint64_t minute, std::uint64_t second, const QTimeZone& timeZone);
// The same calendar day as `date` in the current calendar, at the given time of day.
QKFOUNDATION_EXPORT velmor::Date dateWithDate(velmor::Date date, std::int64_t hour, std::int64_t minute, std::int64_t second);
// Calendar days from the day of `first` to the day of `second` in the current calendar:
// 23:59 and 00:01 of the next day are one day apart, and so are two noons around a
// daylight-saving change. Negative when `second` lies on an earlier day.
QKFOUNDATION_EXPORT std::int64_t calendarDaysBetween(velmor::Date first, velmor::Date second);

// ---- Comparing

QKFOUNDATION_EXPORT bool isEarlierThan(velmor::Date date, velmor::Date other);
QKFOUNDATION_EXPORT bool isLaterThan(velmor::Date date, velmor::Date other);
// At most 1.0 s apart, either way.
QKFOUNDATION_EXPORT bool isWithinOneSecondFrom(velmor::Date date, velmor::Date other);
// `date` lies 1.0 s or more before (after) `other`.
QKFOUNDATION_EXPORT bool isAtLeastOneSecondEarlierThan(velmor::Date date, velmor::Date other);
QKFOUNDATION_EXPORT bool isAtLeastOneSecondLaterThan(velmor::Date date, velmor::Date other);
// To the nearest whole second since the reference date, halves up.
QKFOUNDATION_EXPORT velmor::Date roundedDate(velmor::Date date);

// ---- Calendar fields in the current time zone

// The ISO 8601 week (weeks begin on Monday; week 1 holds the year's first Thursday).
QKFOUNDATION_EXPORT std::int64_t calendarWeek(velmor::Date date);
// The year that week belongs to: 2020 for 1 January 2021, which lies in week 53 of 2020.
QKFOUNDATION_EXPORT std::int64_t yearForCalendarWeek(velmor::Date date);
// The month, 1 to 12.
QKFOUNDATION_EXPORT std::int64_t calendarMonth(velmor::Date date);
// The quarter, 1 to 4.
QKFOUNDATION_EXPORT std::int64_t calendarQuarter(velmor::Date date);
// The calendar year (not the week's year).
QKFOUNDATION_EXPORT std::int64_t calendarYear(velmor::Date date);

inline std::int64_t calendarWeekOf(velmor::Date date)
{
    return calendarWeek(date);
}
inline std::int64_t yearForCalendarWeekOf(velmor::Date date)
{
    return yearForCalendarWeek(date);
}
inline std::int64_t calendarMonthOf(velmor::Date date)
{
    return calendarMonth(date);
}
inline std::int64_t calendarQuarterOf(velmor::Date date)
{
    return calendarQuarter(date);
}
inline std::int64_t calendarYearOf(velmor::Date date)
{
    return calendarYear(date);
}

} // namespace QKFoundation
