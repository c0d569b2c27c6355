/*
 * Runs jobs on one thread from a single slot: submit() overwrites the slot, run() empties it, and
 * one condition variable announces each change.
 */
#include "core/coalescing_worker.h"

#include <utility>

namespace velmor {

CoalescingWorker::CoalescingWorker()
    : m_thread([this] { run(); })
{}

CoalescingWorker::~CoalescingWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CoalescingWorker::submit(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(job);
    }
    m_changed.notify_all();
}

void CoalescingWorker::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_running; });
}

void CoalescingWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        // The slot is tested rather than m_stopping, so a job still waiting at destruction runs
        // first.
        if (!m_pending)
            return; // stopping, and nothing left to do
        std::function<void()> job = std::exchange(m_pending, nullptr);
        m_running = true;
        // Unlocked so that submit() never waits for a job; m_running tells waitUntilIdle() that
        // one is under way.
        lock.unlock();
        job();
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

} // namespace velmor
