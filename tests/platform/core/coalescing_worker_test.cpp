/*
 * Checks that the worker runs jobs on a thread of its own and keeps at most one waiting job. Each
 * test parks the worker inside a first job, submits more while it is busy, then releases it, so
 * the outcome does not depend on thread timing.
 */
#include "core/coalescing_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using velmor::CoalescingWorker;

namespace {

// Jobs that record their number, the first of which holds the worker until released.
class Jobs {
public:
    // Good for one run per Jobs object: a promise can be fulfilled once, and its future taken
    // once.
    std::function<void()> holding(int id)
    {
        return [this, id] {
            m_started.set_value();
            m_release.get_future().wait();
            record(id);
        };
    }
    std::function<void()> plain(int id)
    {
        return [this, id] { record(id); };
    }
    void waitUntilHeld() { m_startedFuture.wait(); }
    void release() { m_release.set_value(); }
    std::vector<int> ran()
    {
        std::lock_guard lock(m_mutex);
        return m_ran;
    }

private:
    void record(int id)
    {
        std::lock_guard lock(m_mutex);
        m_ran.push_back(id);
        EXPECT_NE(std::this_thread::get_id(), m_caller);
    }

    std::promise<void> m_started;
    // Must follow m_started, whose future it takes during construction.
    std::future<void> m_startedFuture = m_started.get_future();
    std::promise<void> m_release;
    std::mutex m_mutex;
    std::vector<int> m_ran;
    const std::thread::id m_caller = std::this_thread::get_id();
};

TEST(CoalescingWorker, JobsRunInOrderOffTheCallerAndOnlyTheLatestWaitingOneRuns)
{
    Jobs jobs;
    CoalescingWorker worker;
    worker.submit(jobs.holding(1));
    jobs.waitUntilHeld();
    for (int id = 2; id <= 4; ++id)
        worker.submit(jobs.plain(id)); // each takes the place of the one before
    jobs.release();
    worker.waitUntilIdle();
    EXPECT_EQ(jobs.ran(), (std::vector<int>{1, 4}));

    worker.submit(jobs.plain(5));
    worker.waitUntilIdle();
    EXPECT_EQ(jobs.ran(), (std::vector<int>{1, 4, 5}));
}

TEST(CoalescingWorker, DestroyingTheWorkerRunsTheJobThatWaits)
{
    // Declared outside the worker's scope because the submitted lambdas refer to it until the
    // worker's destructor has run them.
    Jobs jobs;
    {
        CoalescingWorker worker;
        worker.submit(jobs.holding(1));
        jobs.waitUntilHeld();
        worker.submit(jobs.plain(2));
        jobs.release();
    }
    EXPECT_EQ(jobs.ran(), (std::vector<int>{1, 2}));
}

} // namespace
