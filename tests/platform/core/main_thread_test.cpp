#include "core/main_thread.h"

#include "log_capture.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace velmor {
namespace {

// Runs `work` on a new thread while the main thread's event loop turns, until it is done.
void runOnWorkerWithEventLoop(const std::function<void()>& work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

TEST(MainThreadTest, TheApplicationThreadIsTheMainThread)
{
    EXPECT_TRUE(isMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(MainThreadTest, OnTheMainThreadItRunsAtOnce)
{
    for (const bool wait : {true, false}) {
        int runs = 0;
        EXPECT_TRUE(performOnMainThread([&] { ++runs; }, wait));
        EXPECT_EQ(runs, 1) << "wait " << wait;
    }
}

TEST(MainThreadTest, WorkerCallsRunOnTheMainThreadInOrderAndWaitingReturnsAfterTheRun)
{
    QStringList runs; // touched on the main thread only
    std::optional<bool> queued;
    std::optional<bool> waited;
    QStringList seenAfterWait;
    runOnWorkerWithEventLoop([&] {
        queued = performOnMainThread(
            [&] { runs.append(isMainThread() ? QStringLiteral("queued on main") : QStringLiteral("queued elsewhere")); }, false);
        waited = performOnMainThread(
            [&] { runs.append(isMainThread() ? QStringLiteral("waited on main") : QStringLiteral("waited elsewhere")); }, true);
        seenAfterWait = runs;
    });
    EXPECT_EQ(queued, true);
    EXPECT_EQ(waited, true);
    const QStringList expected{QStringLiteral("queued on main"), QStringLiteral("waited on main")};
    EXPECT_EQ(seenAfterWait, expected);
    EXPECT_EQ(runs, expected);
}

TEST(MainThreadTest, ExceptionInAQueuedCallIsCaughtOnTheMainThread)
{
    test::LogCapture log;
    std::optional<bool> waited;
    runOnWorkerWithEventLoop([&] { waited = performOnMainThread([] { throw std::runtime_error("script failed"); }, true); });
    EXPECT_EQ(waited, true);
    EXPECT_EQ(log.captured(), QStringList{QStringLiteral("Caught exception: std::runtime_error / script failed")});
}

// A call handed over from another thread runs only while its context lives: one whose
// context is destroyed before the main loop turns is dropped, and lets go of what it holds
// with the context, not later.
TEST(MainThreadTest, AQueuedCallWithAContextRunsOnlyWhileTheContextLives)
{
    struct Case {
        const char* what;
        bool destroyContext;
        int runs;
    };
    for (const Case& c : {Case{"the context lives", false, 1}, Case{"the context is destroyed first", true, 0}}) {
        SCOPED_TRACE(c.what);
        auto context = std::make_unique<QObject>();
        int runs = 0; // touched on the main thread only
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> heldByTheCall = held;
        std::optional<bool> queued;
        std::thread([&, held = std::move(held)]() mutable {
            queued = performOnMainThread(
                context.get(), [&runs, held = std::move(held)] { ++runs; }, false);
        }).join();
        EXPECT_EQ(queued, true);
        if (c.destroyContext) {
            context.reset();
            EXPECT_TRUE(heldByTheCall.expired()) << "the dropped call still holds what it captured";
        }
        QCoreApplication::sendPostedEvents(); // the main loop turns
        EXPECT_EQ(runs, c.runs);
        EXPECT_TRUE(heldByTheCall.expired());
    }
}

TEST(MainThreadTest, AWaitingCallWithALivingContextReturnsAfterTheRun)
{
    QObject context;
    int runs = 0;
    std::optional<bool> waited;
    int seenAfterWait = -1;
    runOnWorkerWithEventLoop([&] {
        waited = performOnMainThread(
            &context, [&] { ++runs; }, true);
        seenAfterWait = runs;
    });
    EXPECT_EQ(waited, true);
    EXPECT_EQ(seenAfterWait, 1);
}

// Without a context of the main thread nothing runs, from the main thread or another one.
TEST(MainThreadTest, ACallWithoutAContextOfTheMainThreadIsRefused)
{
    QObject ofNoThread;
    ofNoThread.moveToThread(nullptr);
    for (QObject* const context : {static_cast<QObject*>(nullptr), &ofNoThread}) {
        SCOPED_TRACE(context ? "a context of no thread" : "no context");
        std::atomic<int> runs{0};
        EXPECT_FALSE(performOnMainThread(
            context, [&] { ++runs; }, false))
            << "from the main thread";
        for (const bool wait : {false, true}) {
            std::optional<bool> result;
            std::thread([&] {
                result = performOnMainThread(
                    context, [&] { ++runs; }, wait);
            }).join();
            EXPECT_EQ(result, false) << "from another thread, wait " << wait;
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(runs, 0);
    }
}

TEST(MainThreadTest, CallsQueuedWhenTheLoopEndsAreDroppedAndWaitersReturnFalse)
{
    std::atomic<int> runs{0};
    std::optional<bool> queued;
    std::optional<bool> waited;
    std::latch firstQueued(1);
    std::thread worker;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // The loop ends after this event; the worker's first call is queued meanwhile,
            // the second is queued or refused, depending on how fast the worker is.
            QCoreApplication::exit(0);
            worker = std::thread([&] {
                queued = performOnMainThread([&] { ++runs; }, false);
                firstQueued.count_down();
                waited = performOnMainThread([&] { ++runs; }, true);
            });
            firstQueued.wait();
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    worker.join();

    EXPECT_EQ(queued, true);
    EXPECT_EQ(waited, false);
    QCoreApplication::sendPostedEvents(); // the main thread handles events again
    EXPECT_EQ(runs, 0);

    std::optional<bool> afterwards;
    runOnWorkerWithEventLoop([&] { afterwards = performOnMainThread([&] { ++runs; }, true); });
    EXPECT_EQ(afterwards, true);
    EXPECT_EQ(runs, 1);
}

TEST(MainThreadTest, AWorkersFirstCallAfterTheLoopEndedIsRefused)
{
    // Run alone (as CTest runs each test), no worker has handed anything over before: the
    // end of the loop must be known all the same, or the waiting worker would hang.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QCoreApplication::exec();

    auto result = std::make_shared<std::promise<bool>>(); // the worker may outlive a failed test
    std::future<bool> waited = result->get_future();
    std::thread([result] { result->set_value(performOnMainThread([] {}, true)); }).detach();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the worker still waits";
    EXPECT_FALSE(waited.get());
    QCoreApplication::sendPostedEvents(); // the main thread handles events again
}

} // namespace
} // namespace velmor
