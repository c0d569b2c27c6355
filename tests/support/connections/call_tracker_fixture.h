#pragma once

// A call tracker on a manual clock and scheduler, an in-memory points store and the
// process's user defaults, with a count of its change notifications.

#include "connections/CallTracker.h"
#include "connections/CallTrackerPointsStore.h"

#include "core/notification_center.h"
#include "core/scheduler.h"
#include "core/user_defaults.h"
#include "core/value.h"
#include "fresh_defaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmor::test {

class MemoryPointsStore : public CallTrackerPointsStore {
public:
    Dictionary loadCallTrackerPoints() override { return points; }
    void saveCallTrackerPoints(const Dictionary& saved) override
    {
        points = saved;
        ++saves;
    }

    Dictionary points;
    int saves = 0;
};

class CallTrackerFixture : public testing::Test {
protected:
    static constexpr double kDay = 86400.0;
    static constexpr Date kStart{7.2e8}; // 2023-10-26 08:00 UTC

    void SetUp() override { useFreshStandardDefaults(QStringLiteral("CallTrackerTest")); }

    static void setStoredLastRun(const Value& value) { UserDefaults::standard().setObject(QStringLiteral("CallTrackerLastRun"), value); }
    static Value storedLastRun() { return UserDefaults::standard().objectForKey(QStringLiteral("CallTrackerLastRun")); }

    // A tracker started now, its notifications counted from before its start.
    std::shared_ptr<CallTracker> startTracker()
    {
        notifications = 0;
        observer = NotificationCenter::defaultCenter().addObserver(kQKCallTrackerDatabaseDidChangeNotification, nullptr,
                                                                   [this](const Notification&) { ++notifications; });
        auto tracker = std::make_shared<CallTracker>();
        EXPECT_TRUE(tracker->initWithStore(store, scheduler, scheduler));
        return tracker;
    }

    ManualScheduler scheduler{kStart};
    std::shared_ptr<MemoryPointsStore> store = std::make_shared<MemoryPointsStore>();
    int notifications = 0;
    ObserverToken observer;
};

} // namespace velmor::test
