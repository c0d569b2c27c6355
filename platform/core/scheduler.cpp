#include "core/scheduler.h"

#include "core/exception.h"
#include "core/main_thread.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace velmor {

namespace detail {

struct ScheduledCall {
    enum class State { Pending, Started, Cancelled };

    std::mutex mutex;
    State state = State::Pending;
    std::function<void()> fn;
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
        const auto milliseconds = static_cast<qint64>(std::ceil(normalizedDelay(delaySeconds) * 1000.0));
        if (!QCoreApplication::instance() || !performOnMainThread([handle, milliseconds] { arm(handle, milliseconds); }, false))
            handle.cancel();
        return handle;
    }

private:
    // A QTimer interval is an int of milliseconds: longer delays are run in steps.
    static void arm(const TimerHandle& handle, qint64 milliseconds)
    {
        const qint64 step = std::min<qint64>(milliseconds, INT_MAX);
        QTimer::singleShot(static_cast<int>(step), Qt::PreciseTimer, QCoreApplication::instance(),
                           [handle, rest = milliseconds - step] {
                               if (rest > 0) {
                                   if (handle.isActive())
                                       arm(handle, rest);
                               } else {
                                   fire(handle);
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
    if (!m_call)
        return;
    std::function<void()> released;
    {
        std::lock_guard lock(m_call->mutex);
        if (m_call->state != detail::ScheduledCall::State::Pending)
            return;
        m_call->state = detail::ScheduledCall::State::Cancelled;
        released = std::move(m_call->fn);
    }
}

bool TimerHandle::isActive() const
{
    if (!m_call)
        return false;
    std::lock_guard lock(m_call->mutex);
    return m_call->state == detail::ScheduledCall::State::Pending;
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
    return TimerHandle(std::move(call));
}

bool Scheduler::fire(const TimerHandle& handle)
{
    if (!handle.m_call)
        return false;
    std::function<void()> fn;
    {
        std::lock_guard lock(handle.m_call->mutex);
        if (handle.m_call->state != detail::ScheduledCall::State::Pending)
            return false;
        handle.m_call->state = detail::ScheduledCall::State::Started;
        fn = std::move(handle.m_call->fn);
    }
    if (fn)
        catchAtBoundary(fn);
    return true;
}

ManualScheduler::ManualScheduler(Date start) : m_now(start.secondsSinceReferenceDate) {}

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
    m_calls.emplace(std::pair(m_now + normalizedDelay(delaySeconds), m_sequence++), handle);
    return handle;
}

void ManualScheduler::advance(double seconds)
{
    std::unique_lock lock(m_mutex);
    const double target = m_now + normalizedDelay(seconds);
    while (!m_calls.empty() && m_calls.begin()->first.first <= target) {
        auto node = m_calls.extract(m_calls.begin());
        m_now = std::max(m_now, node.key().first);
        lock.unlock();
        fire(node.mapped());
        lock.lock();
    }
    m_now = std::max(m_now, target);
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::ranges::count_if(m_calls, [](const auto& entry) { return entry.second.isActive(); }));
}

} // namespace velmor
