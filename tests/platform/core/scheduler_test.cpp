/*
 * Runs delayed calls in two settings: a ManualScheduler whose clock the tests move with advance(),
 * and Scheduler::main(), whose timers need a running QEventLoop. In the fixture, record() makes
 * callbacks that append an id and the scheduler's current time to runs, and the tests compare that
 * list after advancing. TimerHandle ties a pending call to its holders, so a call must be detached
 * or its handle kept in scope until it has run. The main-scheduler tests end loop.exec() from
 * inside a later timer, which gives earlier timers the chance to show up in the results. Two clock
 * tests tie now() to the reference date and to the scheduler's own time.
 */
#include "core/main_thread.h"
#include "core/scheduler.h"

#include "log_capture.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace velmor {
namespace {

// Records which calls ran, and when by the scheduler's clock.
class ManualSchedulerTest : public testing::Test {
protected:
    // The clock is read when the callback runs, not when it is made, so the stored time is the one
    // the call itself saw. The callback keeps a pointer to the fixture and must not run after it.
    std::function<void()> record(const QString& id)
    {
        return [this, id] { runs.emplace_back(id, scheduler.now().secondsSinceReferenceDate); };
    }

    // Starting at 1000 makes due times easy to read: a delay of 1 is due at 1001.
    ManualScheduler scheduler{Date{1000.0}};
    std::vector<std::pair<QString, double>> runs;
};

using Runs = std::vector<std::pair<QString, double>>;

TEST_F(ManualSchedulerTest, AdvanceRunsDueCallsInTimeOrderAtTheirDueTimes)
{
    // Without detach() the temporary handle would go at the end of the statement and take the call
    // with it.
    scheduler.schedule(3, record(QStringLiteral("c"))).detach();
    scheduler.schedule(1, record(QStringLiteral("a1"))).detach();
    scheduler.schedule(2, record(QStringLiteral("b"))).detach();
    scheduler.schedule(1, record(QStringLiteral("a2"))).detach();
    // A negative delay counts as due now: the call runs at 1000, not at 995, and before the calls
    // due at 1001.
    scheduler.schedule(-5, record(QStringLiteral("now"))).detach();

    // Going from 1000 to 1001.5 reaches the calls due at 1000 and 1001 but not b at 1002. Calls
    // with the same due time keep the order of scheduling, hence a1 before a2.
    scheduler.advance(1.5);
    EXPECT_EQ(runs, (Runs{{"now", 1000.0}, {"a1", 1001.0}, {"a2", 1001.0}}));
    EXPECT_EQ(scheduler.now().secondsSinceReferenceDate, 1001.5);

    runs.clear();
    scheduler.advance(10);
    EXPECT_EQ(runs, (Runs{{"b", 1002.0}, {"c", 1003.0}}));
    // The clock ends at the requested 1001.5 + 10, not at 1003 where the last call ran.
    EXPECT_EQ(scheduler.now().secondsSinceReferenceDate, 1011.5);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ManualSchedulerTest, CallsScheduledByCallsRunInTheSameAdvanceWhenDue)
{
    scheduler
        .schedule(1,
                  [this] {
                      record(QStringLiteral("outer"))();
                      // Delays set inside a call count from that call's due time, 1001, and not
                      // from the target of the advance, 1002; this one is therefore due at 1001.5.
                      scheduler.schedule(0.5, record(QStringLiteral("half later"))).detach();
                      scheduler.schedule(0, record(QStringLiteral("at once"))).detach();
                      scheduler.schedule(5, record(QStringLiteral("much later"))).detach();
                  })
        .detach();
    scheduler.schedule(1.2, record(QStringLiteral("between"))).detach();

    scheduler.advance(2);
    EXPECT_EQ(runs, (Runs{{"outer", 1001.0}, {"at once", 1001.0}, {"between", 1001.2}, {"half later", 1001.5}}));
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    runs.clear();
    // The clock goes from 1002 to exactly 1006, so a call due at the very target still runs.
    scheduler.advance(4);
    EXPECT_EQ(runs, (Runs{{"much later", 1006.0}}));
}

TEST_F(ManualSchedulerTest, CancelledCallsNeverRunAndReleaseWhatTheyHold)
{
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = held;
    // After the move the callback holds the one strong reference, so watch expires exactly when
    // the callback is destroyed.
    const TimerHandle cancelled = scheduler.schedule(1, [held = std::move(held), this] { record(QStringLiteral("cancelled"))(); });
    const TimerHandle kept = scheduler.schedule(2, record(QStringLiteral("kept")));
    const TimerHandle copy = cancelled;

    EXPECT_TRUE(copy.isActive());
    // Copies of a handle refer to the same call, so cancelling through one makes the others
    // inactive too.
    copy.cancel();
    EXPECT_FALSE(cancelled.isActive());
    // Checked before the clock moves: cancel() itself releases the captures, without waiting for
    // the due time.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(scheduler.pendingCount(), 1u);

    scheduler.advance(3);
    EXPECT_EQ(runs, (Runs{{"kept", 1002.0}}));
    EXPECT_FALSE(kept.isActive());
    kept.cancel(); // after the run: no effect
    EXPECT_FALSE(TimerHandle().isActive());
}

// A call that captures its owner must not outlive it: the owner keeps the handle as a
// member, and the call goes with the last handle unless it was let go.
TEST_F(ManualSchedulerTest, TheLastHandleToGoCancelsItsCallUnlessDetached)
{
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = held;
    {
        const TimerHandle dropped = scheduler.schedule(1, [held = std::move(held), this] { record(QStringLiteral("dropped"))(); });
    }
    EXPECT_TRUE(watch.expired());
    std::optional<TimerHandle> owner = scheduler.schedule(1, record(QStringLiteral("copied")));
    const TimerHandle copy = *owner;
    owner.reset(); // a copy remains
    const TimerHandle detached = scheduler.schedule(2, record(QStringLiteral("detached")));
    detached.detach();
    {
        const TimerHandle goes = detached;
    }
    scheduler.schedule(3, record(QStringLiteral("let go"))).detach();
    {
        [[maybe_unused]] const TimerHandle unused = scheduler.schedule(3, record(QStringLiteral("never")));
    }

    // The three left are copied, detached and let go; the calls whose last handle went undetached
    // are already gone.
    EXPECT_EQ(scheduler.pendingCount(), 3u);
    scheduler.advance(5);
    EXPECT_EQ(runs, (Runs{{"copied", 1001.0}, {"detached", 1002.0}, {"let go", 1003.0}}));
}

TEST(MainSchedulerTest, ADroppedHandleCancelsItsTimer)
{
    QEventLoop loop;
    QStringList runs;
    {
        // Due after 1 ms, well before the 20 ms timer that ends the loop, so it would appear in
        // runs if it were still alive.
        [[maybe_unused]] const TimerHandle dropped = Scheduler::main().schedule(0.001, [&] { runs.append(QStringLiteral("dropped")); });
    }
    Scheduler::main()
        .schedule(0.02,
                  [&] {
                      runs.append(QStringLiteral("detached"));
                      loop.quit();
                  })
        .detach();
    loop.exec();
    EXPECT_EQ(runs, QStringList{QStringLiteral("detached")});
}

TEST_F(ManualSchedulerTest, ACallThatThrowsIsCaughtAndLaterCallsStillRun)
{
    test::LogCapture log;
    scheduler.schedule(1, [] { throw std::runtime_error("reconnect failed"); }).detach();
    scheduler.schedule(2, record(QStringLiteral("later"))).detach();
    scheduler.advance(2);
    EXPECT_EQ(runs, (Runs{{"later", 1002.0}}));
    EXPECT_EQ(log.captured(), QStringList{QStringLiteral("Caught exception: std::runtime_error / reconnect failed")});
}

TEST(ClockTest, SystemClockCountsFromTheReferenceDate)
{
    // Turns Unix time into seconds since 2001 by subtracting the Unix time of 2001-01-01 UTC,
    // 978307200.
    const double expected = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 -
                            static_cast<double>(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    // The two clocks are read one after the other, so the values differ slightly; the tolerance of
    // 5 seconds also allows for a slow machine.
    EXPECT_NEAR(Clock::system().now().secondsSinceReferenceDate, expected, 5.0);
}

// Code that holds only a scheduler dates things by the scheduler's own time.
TEST(ClockTest, SchedulersTellTheTimeTheirDelaysRunIn)
{
    EXPECT_NEAR(Scheduler::main().now().secondsSinceReferenceDate, Clock::system().now().secondsSinceReferenceDate, 5.0);
    ManualScheduler manual(Date{500.0});
    const Scheduler& asScheduler = manual;
    manual.advance(2.5);
    EXPECT_EQ(asScheduler.now().secondsSinceReferenceDate, 502.5);
}

TEST(MainSchedulerTest, FiresOnTheMainThreadEventLoopAndSkipsCancelledTimers)
{
    QEventLoop loop;
    QStringList runs;
    const TimerHandle cancelled = Scheduler::main().schedule(0.001, [&] { runs.append(QStringLiteral("cancelled")); });
    Scheduler::main()
        .schedule(0.005, [&] { runs.append(isMainThread() ? QStringLiteral("first on main") : QStringLiteral("first elsewhere")); })
        .detach();
    Scheduler::main()
        .schedule(0.02,
                  [&] {
                      runs.append(QStringLiteral("last"));
                      loop.quit();
                  })
        .detach();
    // Cancelled before exec() starts, so the timer has had no event loop to fire in.
    cancelled.cancel();
    loop.exec();
    EXPECT_EQ(runs, (QStringList{"first on main", "last"}));
}

TEST(MainSchedulerTest, TimersScheduledOnAWorkerRunOnTheMainThread)
{
    QEventLoop loop;
    bool ranOnMain = false;
    // Declared outside the thread: a handle local to the worker would go with it and cancel the
    // timer.
    TimerHandle handle;
    std::thread([&] {
        handle = Scheduler::main().schedule(0.01, [&] {
            ranOnMain = isMainThread();
            loop.quit();
        });
    }).join();
    // The worker has already been joined here, so the timer outlives the thread that set it.
    EXPECT_TRUE(handle.isActive());
    loop.exec();
    EXPECT_TRUE(ranOnMain);
    EXPECT_FALSE(handle.isActive());
}

} // namespace
} // namespace velmor
