#pragma once

#include "core/export.h"
#include "core/value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace velmor {

// The source of the current time. Code that reads the time takes a Clock so that tests can
// hand it a ManualScheduler instead of the system clock.
class VELMOR_CORE_EXPORT Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock();

    virtual Date now() const = 0;

    // The system's wall clock.
    static Clock& system();
};

namespace detail {
struct ScheduledCall;
struct CallOwnership;
} // namespace detail

// Owns one scheduled call. Copies refer to the same call; when the last handle of a call
// goes, the call is cancelled, unless detach() let it go first. So a call that captures
// its owner cannot outlive it when the owner keeps the handle as a member.
class VELMOR_CORE_EXPORT TimerHandle {
public:
    TimerHandle() = default;

    // Stops the call from running, from any thread, and releases what its function holds.
    // No effect once it has started.
    void cancel() const;
    // True until the call has started or was cancelled.
    bool isActive() const;
    // Lets the call run whether or not a handle is kept (a call that holds everything it
    // needs). The handle still refers to it.
    void detach() const;

private:
    friend class Scheduler;
    TimerHandle(std::shared_ptr<detail::ScheduledCall> call, std::shared_ptr<detail::CallOwnership> ownership)
        : m_call(std::move(call)),
          m_ownership(std::move(ownership))
    {}
    std::shared_ptr<detail::ScheduledCall> m_call;
    std::shared_ptr<detail::CallOwnership> m_ownership; // shared by the copies; cancels when the last goes
};

// Runs functions after a delay, once each, and tells the time those delays are measured
// in, so that code that both schedules and dates things reads one clock. Code that
// schedules takes a Scheduler so that tests can hand it a ManualScheduler and advance time
// instead of waiting.
class VELMOR_CORE_EXPORT Scheduler : public Clock {
public:
    Scheduler() = default;
    ~Scheduler() override;

    // Base: the system's wall clock.
    Date now() const override;

    // Runs `fn` once, `delaySeconds` from now (a negative or NaN delay counts as 0). The
    // scheduled call holds `fn`, and so what it captures, until it ran or was cancelled.
    // Exceptions that `fn` throws are caught at the event-loop boundary and logged. The
    // call is cancelled when its last handle goes: keep the handle, or detach() it.
    [[nodiscard]] virtual TimerHandle schedule(double delaySeconds, std::function<void()> fn) = 0;

    // The main thread's scheduler: Qt timers on the main thread's event loop. It may be
    // called from any thread; the functions run on the main thread. It needs the
    // application object: without one, or while the application quits, nothing is
    // scheduled and the handle is inactive.
    static Scheduler& main();

protected:
    // For implementations: a new active handle that holds `fn`; the call it refers to,
    // which an implementation keeps instead of a handle (a handle kept there would keep
    // the call from being cancelled when the caller drops its own); and the running of it
    // (at most once, unless cancelled; false when it did not run).
    using Call = std::shared_ptr<detail::ScheduledCall>;
    static TimerHandle makeHandle(std::function<void()> fn);
    static Call callOf(const TimerHandle& handle) { return handle.m_call; }
    static bool fire(const Call& call);
    static bool isPending(const Call& call);
};

// A scheduler and clock for tests: time stands still until advance() moves it, and the
// calls that come due run inside advance(), on the calling thread.
class VELMOR_CORE_EXPORT ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(Date start = Date{});
    ~ManualScheduler() override;

    Date now() const override;
    [[nodiscard]] TimerHandle schedule(double delaySeconds, std::function<void()> fn) override;

    // Moves time forward by `seconds` (a negative or NaN amount counts as 0), running
    // every call due by then in the order of their due times (calls due at the same time
    // in the order they were scheduled), with now() at each call's due time while it runs.
    // Calls scheduled by those calls run in the same advance when they come due within it.
    void advance(double seconds);

    // Calls scheduled and neither run nor cancelled.
    std::size_t pendingCount() const;

private:
    mutable std::mutex m_mutex;
    double m_now;
    std::uint64_t m_sequence = 0;
    std::map<std::pair<double, std::uint64_t>, Call> m_calls; // by due time, then order
};

} // namespace velmor
