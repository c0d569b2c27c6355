/*
 * Runs functions once after a delay, either through Qt timers or on a clock that moves only when
 * told to. A scheduler makes a handle, keeps just the call behind it and later fires that call,
 * while the handles share a separate ownership object that cancels the call when the last of them
 * goes. Firing and cancelling may race from different threads, so both settle the outcome on the
 * call's state under its own mutex.
 */
#include "core/scheduler.h"

#include "core/exception.h"
#include "core/main_thread.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>

namespace velmor {

namespace detail {

// The state leaves Pending once, for Started or Cancelled, and whoever changes it under the mutex
// also takes the function out.
struct ScheduledCall {
    enum class State { Pending, Started, Cancelled };

    std::mutex mutex;
    State state = State::Pending;
    std::function<void()> fn;

    // Stops the call from running and releases what its function holds (outside the lock:
    // what it holds may be anything).
    void cancel()
    {
        // Declared before the lock so that it is destroyed after it: a captured object's
        // destructor may then use this same call without deadlock.
        std::function<void()> released;
        std::lock_guard lock(mutex);
        if (state != State::Pending)
            return;
        state = State::Cancelled;
        released = std::move(fn);
    }
    // True until the call has started or was cancelled.
    bool isPending()
    {
        std::lock_guard lock(mutex);
        return state == State::Pending;
    }
};

// Shared by the copies of one handle: the last copy to go cancels the call.
struct CallOwnership {
    explicit CallOwnership(std::shared_ptr<ScheduledCall> call)
        : call(std::move(call))
    {}
    ~CallOwnership()
    {
        if (!detached.load())
            call->cancel();
    }
    std::shared_ptr<ScheduledCall> call;
    std::atomic<bool> detached{false};
};

} // namespace detail

namespace {

class SystemClock final : public Clock {
public:
    Date now() const override
    {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return Date::fromUnixTime(std::chrono::duration<double>(sinceEpoch).count());
    }
};

// Delays are kept finite and non-negative; a billion seconds (some 30 years) stands for
// "never" in practice and keeps every conversion below in range.
double normalizedDelay(double seconds)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!(seconds > 0.0))
        return 0.0;
    return std::min(seconds, 1e9);
}

// Qt timers on the main thread's event loop.
class MainThreadScheduler final : public Scheduler {
public:
    TimerHandle schedule(double delaySeconds, std::function<void()> fn) override
    {
        TimerHandle handle = makeHandle(std::move(fn));
        // Rounded up so that a call is not due early: 0.0004 s becomes 1 ms, not 0.
        const auto milliseconds = static_cast<qint64>(std::ceil(normalizedDelay(delaySeconds) * 1000.0));
        if (!QCoreApplication::instance() ||
            !performOnMainThread([call = callOf(handle), milliseconds] { arm(call, milliseconds); }, false))
            handle.cancel();
        return handle;
    }

private:
    // A QTimer interval is an int of milliseconds: longer delays are run in steps.
    static void arm(const Call& call, qint64 milliseconds)
    {
        // 30 days are 2592000000 ms: the first step takes 2147483647 and the second the remaining
        // 444516353.
        const qint64 step = std::min<qint64>(milliseconds, INT_MAX);
        QTimer::singleShot(static_cast<int>(step), Qt::PreciseTimer, QCoreApplication::instance(), [call, rest = milliseconds - step] {
            if (rest > 0) {
                // A call cancelled during a long wait ends the chain of timers here.
                if (isPending(call))
                    arm(call, rest);
            } else {
                fire(call);
            }
        });
    }
};

} // namespace

Clock::~Clock() = default;

Clock& Clock::system()
{
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

void TimerHandle::cancel() const
{
    if (m_call)
        m_call->cancel();
}

bool TimerHandle::isActive() const
{
    return m_call && m_call->isPending();
}

void TimerHandle::detach() const
{
    if (m_ownership)
        m_ownership->detached = true;
}

Scheduler::~Scheduler() = default;

Date Scheduler::now() const
{
    return Clock::system().now();
}

Scheduler& Scheduler::main()
{
    static MainThreadScheduler* const scheduler = new MainThreadScheduler;
    return *scheduler;
}

TimerHandle Scheduler::makeHandle(std::function<void()> fn)
{
    auto call = std::make_shared<detail::ScheduledCall>();
    call->fn = std::move(fn);
    auto ownership = std::make_shared<detail::CallOwnership>(call);
    // Only handles get the ownership; a scheduler holding it too would keep the call alive after
    // the caller let go.
    return TimerHandle(std::move(call), std::move(ownership));
}

bool Scheduler::isPending(const Call& call)
{
    return call && call->isPending();
}

bool Scheduler::fire(const Call& call)
{
    if (!call)
        return false;
    // Run outside the lock, since the function may cancel or query its own handle, which locks the
    // same mutex.
    std::function<void()> fn;
    {
        std::lock_guard lock(call->mutex);
        if (call->state != detail::ScheduledCall::State::Pending)
            return false;
        call->state = detail::ScheduledCall::State::Started;
        fn = std::move(call->fn);
    }
    if (fn)
        catchAtBoundary(fn);
    return true;
}

ManualScheduler::ManualScheduler(Date start)
    : m_now(start.secondsSinceReferenceDate)
{}

ManualScheduler::~ManualScheduler() = default;

Date ManualScheduler::now() const
{
    std::lock_guard lock(m_mutex);
    return Date{m_now};
}

TimerHandle ManualScheduler::schedule(double delaySeconds, std::function<void()> fn)
{
    TimerHandle handle = makeHandle(std::move(fn));
    std::lock_guard lock(m_mutex);
    m_calls.emplace(std::pair(m_now + normalizedDelay(delaySeconds), m_sequence++), callOf(handle));
    return handle;
}

void ManualScheduler::advance(double seconds)
{
    std::unique_lock lock(m_mutex);
    const double target = m_now + normalizedDelay(seconds);
    // The first entry is looked up afresh each round because a running call may add others. In
    // advance(5) from 0, a call due at 2 that schedules another 1 second later sees it run at 3;
    // one 4 seconds later, due at 6, stays.
    while (!m_calls.empty() && m_calls.begin()->first.first <= target) {
        auto node = m_calls.extract(m_calls.begin());
        m_now = std::max(m_now, node.key().first);
        // The function may call now() or schedule(), which take this mutex.
        lock.unlock();
        fire(node.mapped());
        lock.lock();
    }
    // A call that itself advanced the time may have passed the target; time must not go back.
    m_now = std::max(m_now, target);
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    // Cancelled calls stay in the map until their due time, so its size would count too many.
    return static_cast<std::size_t>(std::ranges::count_if(m_calls, [](const auto& entry) { return isPending(entry.second); }));
}

} // namespace velmor
