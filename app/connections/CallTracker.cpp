/*
 * Keeps a decaying score for each dialled number and saves it through a points store.
 * initWithStore() must run first: it sets the clock, scheduler and store that the checks rely on,
 * loads the points and catches up on missed days. After that, noteCallForNumber() raises scores in
 * memory only, while timerCheck() lets adjustPoints() decay them for the days due and then saves.
 * Each change to the points takes a new version stamp, by which readers can tell that earlier
 * results are stale.
 */
#include "connections/CallTracker.h"

#include "connections/PreferencesManager.h"
#include "connections/PreferencesPointsStore.h"
#include "connections/settings_keys.h"

#include "foundation/QKLog.h"

#include "core/notification_center.h"
#include "core/shared_instance.h"
#include "core/user_defaults.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace velmor::settings;

using namespace Qt::StringLiterals;

namespace {

// The limits are 64-bit so that a sum can pass the 32-bit range before it is cut back to it.
constexpr std::int64_t kMinPoints = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxPoints = std::numeric_limits<std::int32_t>::max();

// Points that pointsForNumber() can answer without an undefined conversion: an integer in
// the 32-bit range, or a finite real whose whole part is in it.
bool isStorablePoints(const velmor::Value& value)
{
    if (value.isInteger())
        return !value.isUnsigned() && value.integer() >= kMinPoints && value.integer() <= kMaxPoints;
    if (value.isReal()) {
        const double real = value.real();
        // Only the whole part has to fit: 2147483647.9 is accepted, 2147483648.0 is not.
        return std::isfinite(real) && std::trunc(real) >= static_cast<double>(kMinPoints) &&
               std::trunc(real) <= static_cast<double>(kMaxPoints);
    }
    return false;
}

// Clamps before the cast, because converting an out-of-range real to an integer is undefined. A
// value that is not a finite number counts as 0.
std::int32_t wholePoints(const velmor::Value& value)
{
    if (value.isInteger())
        return static_cast<std::int32_t>(std::clamp(value.integer(), kMinPoints, kMaxPoints));
    if (value.isReal() && std::isfinite(value.real()))
        return static_cast<std::int32_t>(
            std::clamp(std::trunc(value.real()), static_cast<double>(kMinPoints), static_cast<double>(kMaxPoints)));
    return 0;
}

// Copies the usable entries and only ever leaves some out, so the caller can tell from the sizes
// whether any were dropped.
velmor::Dictionary storablePoints(const velmor::Dictionary& loaded)
{
    velmor::Dictionary points;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        if (isStorablePoints(it.value()))
            points.insert(it.key(), it.value());
        else
            QKLog::logWithFormat(u"Dropping call tracker points of number %@: %@ is not a finite number of points within range", it.key(),
                                 it.value());
    }
    return points;
}

// The form in which older versions stored the date: "2024-03-01 17:45:10 +0100".
std::optional<velmor::Date> dateFromStoredString(const QString& text)
{
    static const QRegularExpression form(uR"(^\s*(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) ([+-])(\d{2})(\d{2})\s*$)"_s);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    const int sign = match.capturedView(7) == u"-" ? -1 : 1;
    // The sign covers hours and minutes together: "-0330" gives -(3 * 3600 + 30 * 60) = -12600
    // seconds.
    const QTimeZone zone(sign * (number(8) * 3600 + number(9) * 60));
    // The minutes need their own test: "+0175" would otherwise pass as a valid offset of 8100
    // seconds.
    if (!date.isValid() || !time.isValid() || number(9) >= 60 || !zone.isValid())
        return std::nullopt;
    return velmor::Date::fromDateTime(QDateTime(date, time, zone));
}

QString kindOf(const velmor::Value& value)
{
    switch (value.type()) {
    case velmor::Value::Type::Null: return u"null"_s;
    case velmor::Value::Type::Bool: return u"boolean"_s;
    case velmor::Value::Type::Integer: return u"integer"_s;
    case velmor::Value::Type::Real: return u"real"_s;
    case velmor::Value::Type::String: return u"string"_s;
    case velmor::Value::Type::Date: return u"date"_s;
    case velmor::Value::Type::Data: return u"data"_s;
    case velmor::Value::Type::Array: return u"array"_s;
    case velmor::Value::Type::Dictionary: return u"dictionary"_s;
    }
    return u"unknown"_s;
}

} // namespace

CallTracker::~CallTracker()
{
    // The scheduled callback holds a bare pointer to this tracker, so it must not fire after
    // destruction.
    m_checkTimer.cancel();
}

bool CallTracker::initWithStore(std::shared_ptr<CallTrackerPointsStore> store, velmor::Scheduler& scheduler, const velmor::Clock& clock)
{
    if (!store)
        return false;
    m_store = std::move(store);
    m_scheduler = &scheduler;
    m_clock = &clock;

    const velmor::Value storedLastRun = velmor::UserDefaults::standard().objectForKey(CallTrackerLastRun);
    if (!storedLastRun.isNull()) {
        // Needs m_clock set above, since the stored date is judged against the current time.
        setLastRun(storedLastRun);
    } else {
        m_lastRun = m_clock->now();
        storeLastRun();
    }
    const velmor::Dictionary loaded = m_store->loadCallTrackerPoints();
    m_points = storablePoints(loaded);
    m_pointsVersion = newPointsVersion();
    // Must come before timerCheck(), whose save replaces the stored points, including the entries
    // left out here.
    if (m_points.size() != loaded.size())
        m_store->keepStoredPointsAside();
    timerCheck();
    scheduleCheck();
    return true;
}

std::int64_t CallTracker::pointsForNumber(const QString& number) const
{
    return wholePoints(m_points.value(number));
}

void CallTracker::noteCallForNumber(const QString& number)
{
    // Reads whole points, so a call also drops the fraction: 9771.6 becomes 19771. At the top of
    // the range the sum is cut to 2147483647.
    const std::int64_t points = pointsForNumber(number);
    if (number.isEmpty())
        QKLog::log(u"no number"_s);
    else
        m_points.insert(number, velmor::Value(std::min(points + kPointsPerCall, kMaxPoints)));
    // Runs for an empty number too, although its points stay as they were.
    m_pointsVersion = newPointsVersion();
    postDatabaseDidChange();
}

void CallTracker::setLastRun(const velmor::Value& date)
{
    velmor::Value value = date;
    if (value.isString()) {
        QKLog::logWithFormat(u"Converting date string %@ to date", value.string());
        // A string that does not parse stays a string, and the date test below then replaces it
        // with now.
        if (const std::optional<velmor::Date> converted = dateFromStoredString(value.string()))
            value = velmor::Value(*converted);
    }
    // Before initWithStore() there is no clock yet, so the system clock serves.
    const velmor::Date now = m_clock ? m_clock->now() : velmor::Clock::system().now();
    if (!value.isDate() || !std::isfinite(value.date().secondsSinceReferenceDate)) {
        QKLog::logWithFormat(u"Trying to set %@ instance as date, using current date instead.", kindOf(value));
        value = velmor::Value(now);
    }
    m_lastRun = plausibleLastRun(value.date(), now);
}

velmor::Date CallTracker::plausibleLastRun(velmor::Date lastRun, velmor::Date now)
{
    const double seconds = lastRun.secondsSinceReferenceDate;
    if (seconds < kEarliestLastRun) {
        const velmor::Value date(lastRun);
        QKLog::logWithFormat(u"The call points' last run %@ lies before any point can have existed; counting from now instead.", date);
        return now;
    }
    if (seconds > now.secondsSinceReferenceDate + kSecondsPerDay) {
        const velmor::Value date(lastRun);
        QKLog::logWithFormat(u"The call points' last run %@ lies more than a day in the future; counting from now instead.", date);
        return now;
    }
    return lastRun;
}

void CallTracker::timerCheck()
{
    const velmor::Date now = m_clock->now();
    // The clock may have been set back far while the program ran.
    m_lastRun = plausibleLastRun(m_lastRun, now);
    // Negative when the last run lies up to a day ahead. No decay happens then, and the last run
    // is kept.
    double elapsed = now.secondsSinceReferenceDate - m_lastRun.secondsSinceReferenceDate;
    if (elapsed > kSecondsPerDay) {
        // With 200000 seconds elapsed, two days are applied and the remaining 27200 seconds are
        // dropped, as the last run becomes now. Exactly 86400 seconds is not yet a day due.
        while (elapsed > kSecondsPerDay && !m_points.isEmpty()) {
            adjustPoints();
            elapsed -= kSecondsPerDay;
        }
        m_lastRun = now;
    }
    m_store->saveCallTrackerPoints(m_points);
    storeLastRun();
}

void CallTracker::adjustPoints()
{
    // The keys are copied first because the loop inserts into and removes from the dictionary.
    const QStringList snapshot = m_points.keys();
    for (const QString& number : snapshot) {
        // Decay keeps the fraction, so repeated days do not add up rounding losses: 10000 becomes
        // 9771.6. A number at 1.02 falls to about 0.997 and is removed.
        const double decayed = m_points.value(number).doubleValue() * kDecayFactorPerDay;
        if (decayed > kForgetThreshold)
            m_points.insert(number, velmor::Value(decayed));
        else
            m_points.remove(number);
    }
    m_pointsVersion = newPointsVersion();
    postDatabaseDidChange();
}

QStringList CallTracker::numbers() const
{
    return m_points.keys();
}

std::shared_ptr<CallTracker> CallTracker::sharedCallTracker()
{
    // The tracker and its check live until the process ends.
    return velmor::sharedInstanceOf<CallTracker>([]() -> std::shared_ptr<CallTracker> {
        std::shared_ptr<PreferencesManager> preferences = PreferencesManager::sharedInstance();
        if (!preferences)
            return nullptr;
        auto tracker = std::make_shared<CallTracker>();
        // The tracker is handed out only once it is initialised, so callers never get one without
        // a store or clock.
        if (!tracker->initWithStore(std::make_shared<PreferencesPointsStore>(std::move(preferences)), velmor::Scheduler::main(),
                                    velmor::Clock::system()))
            return nullptr;
        return tracker;
    });
}

void CallTracker::scheduleCheck()
{
    // Each callback books its successor before it checks, so the interval is counted from the
    // start of a check, not its end.
    m_checkTimer = m_scheduler->schedule(kCheckInterval, [this] {
        scheduleCheck();
        timerCheck();
    });
}

void CallTracker::storeLastRun() const
{
    velmor::UserDefaults::standard().setObject(CallTrackerLastRun, velmor::Value(m_lastRun));
}

void CallTracker::postDatabaseDidChange() const
{
    velmor::NotificationCenter::defaultCenter().post(kQKCallTrackerDatabaseDidChangeNotification, this);
}
