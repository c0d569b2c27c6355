#pragma once

// One thread of its own for work that must not hold up the caller (writing a stored file
// from the main thread): jobs run there one at a time, in the order they were handed
// over. A job handed over while an earlier one still waits its turn takes that one's
// place, so a run of saves of one file writes only the latest state, and never an older
// state after a newer one.
//
// The worker owns its thread; destroying it runs the job that waits, then joins.

#include "core/export.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmor {

class VELMOR_CORE_EXPORT CoalescingWorker {
public:
    CoalescingWorker();
    ~CoalescingWorker();
    CoalescingWorker(const CoalescingWorker&) = delete;
    CoalescingWorker& operator=(const CoalescingWorker&) = delete;

    // Hands `job` over; it replaces a job that has not started yet.
    void submit(std::function<void()> job);
    // Returns once no job waits or runs.
    void waitUntilIdle();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_pending;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the members above exist
};

} // namespace velmor
