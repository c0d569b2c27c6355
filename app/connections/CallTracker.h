#pragma once

// Counts how often the user dials each number, so that contact searches can rank numbers
// and contacts by how likely the user is to call them.
//
// Every dialled call adds 10000 points to its number; every full day (86400 s) multiplies
// all points by 0.97716, which halves them in 30 days, and a number whose points fall to
// 1.0 or less is forgotten. Inbound calls do not count.
//
// The points live in memory and in a points store (the settings store's
// "CallTrackerPoints.plist"); the moment from which the next day is counted lives in the
// user default `CallTrackerLastRun`. A check every 600 seconds (and once at start and at
// quit) applies the days due and writes both, whether or not anything changed.
//
// Points are kept within the 32-bit range that pointsForNumber() answers in: stored
// values that are not finite numbers in that range are dropped when loaded (and logged),
// and counting saturates at its top.
//
// "QKCallTrackerDatabaseDidChange" (object: the tracker, no user info) is posted on the
// default notification centre after every noteCallForNumber() and every adjustPoints().
//
// Main thread only. One tracker exists per run: sharedCallTracker().

#include "connections/CallTrackerPointsStore.h"
#include "connections/export.h"

#include "contacts/CallPointsProvider.h"

#include "core/object.h"
#include "core/scheduler.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

inline const QString kQKCallTrackerDatabaseDidChangeNotification = QStringLiteral("QKCallTrackerDatabaseDidChange");

class VELMOR_CONNECTIONS_EXPORT CallTracker : public velmor::Object, public CallPointsProvider {
public:
    static constexpr std::int32_t kPointsPerCall = 10000;
    static constexpr double kDecayFactorPerDay = 0.97716;
    static constexpr double kSecondsPerDay = 86400.0;
    static constexpr double kForgetThreshold = 1.0;
    static constexpr double kCheckInterval = 600.0;
    // No point can be older than 2001-01-01: a last run before it is taken as now.
    static constexpr double kEarliestLastRun = 0.0;

    CallTracker() = default;
    ~CallTracker() override;
    CallTracker(const CallTracker&) = delete;
    CallTracker& operator=(const CallTracker&) = delete;

    // Start-up: `_lastRun` from `CallTrackerLastRun` (now, stored, when there is none),
    // the points from `store`, one check, then a check every 600 seconds on `scheduler`
    // until the tracker is destroyed. `store`, `scheduler` and `clock` must outlive the
    // tracker.
    virtual bool initWithStore(std::shared_ptr<CallTrackerPointsStore> store, velmor::Scheduler& scheduler, const velmor::Clock& clock);

    // The number's points without their fraction, within the 32-bit range; 0 for a number
    // that has none. The contacts' call-likeliness ranking reads it.
    std::int64_t pointsForNumber(const QString& number) const override;
    // A new stamp at every change of the points: loading, a call, a day of decay.
    std::uint64_t pointsVersion() const override { return m_pointsVersion; }
    // Counts one dialled call of `number`; an empty number is refused ("no number").
    // The new points reach the store at the next check.
    void noteCallForNumber(const QString& number);
    // Sets `_lastRun` from a date, or from a date string as older versions stored it
    // ("2024-03-01 17:45:10 +0100"); anything else (and a date that is not finite) is
    // logged and replaced by now. So is a date before 2001-01-01 (it would forget every
    // point at once) or more than a day in the future (it would hold decay off that long;
    // a clock set back by less keeps its last run, and decay waits for it).
    void setLastRun(const velmor::Value& date);
    velmor::Date lastRun() const { return m_lastRun; }
    // Applies the full days elapsed since `_lastRun`, then saves the points and
    // `CallTrackerLastRun`. When days were applied, the next day is counted from now (the
    // rest of a day is dropped). The catch-up stops once no points remain, so a clock
    // moved years away costs no more than the decay of the points there are.
    void timerCheck();
    // One day of decay.
    void adjustPoints();
    // The tracked numbers, in the dictionary's order.
    QStringList numbers() const;

    // The tracker of the run, created on first use on the settings store's points, the
    // main thread's scheduler and the system clock; null while the settings store cannot
    // be created.
    static std::shared_ptr<CallTracker> sharedCallTracker();

private:
    // `lastRun`, or `now` (logged) when it lies before kEarliestLastRun or more than a day
    // after `now`.
    static velmor::Date plausibleLastRun(velmor::Date lastRun, velmor::Date now);
    void scheduleCheck();
    void storeLastRun() const;
    void postDatabaseDidChange() const;

    velmor::Dictionary m_points;
    velmor::Date m_lastRun;

    std::shared_ptr<CallTrackerPointsStore> m_store;
    velmor::Scheduler* m_scheduler = nullptr;
    const velmor::Clock* m_clock = nullptr;
    velmor::TimerHandle m_checkTimer;
    std::uint64_t m_pointsVersion = newPointsVersion();
};
