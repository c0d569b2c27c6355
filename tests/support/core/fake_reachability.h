/*
 * Stands in for network reachability with objects the test drives by hand. The service creates
 * targets and keeps a shared reference to each, so the test can find the target that the code
 * under test received and call report() on it. A report reaches the callback only after both
 * setCallback() and scheduleWithCurrentThread() have succeeded. The service's failure knob is
 * copied into a target at creation, so changing it later affects only new targets.
 */
#pragma once

// A reachability service for the tests: targets that report only when the test says so,
// and knobs that make each step of a target's set-up fail.

#include "system/reachability.h"

#include <QList>

#include <memory>

namespace velmor::test {

class FakeReachabilityTarget final : public ReachabilityTarget {
public:
    explicit FakeReachabilityTarget(QString host, bool failCallback, bool failSchedule)
        : m_host(std::move(host)),
          m_failCallback(failCallback),
          m_failSchedule(failSchedule)
    {}
    QString hostName() const override { return m_host; }
    bool setCallback(Callback callback) override
    {
        // Only installing a callback fails; clearing it with an empty one still succeeds, so
        // tear-down works on a failing target too.
        if (m_failCallback && callback)
            return false;
        m_callback = std::move(callback);
        return true;
    }
    bool scheduleWithCurrentThread() override
    {
        if (m_failSchedule)
            return false;
        m_scheduled = true;
        return true;
    }
    void unschedule() override { m_scheduled = false; }
    std::optional<std::uint32_t> flags() const override { return m_flags; }

    bool isScheduled() const { return m_scheduled; }
    bool hasCallback() const { return static_cast<bool>(m_callback); }
    // The host's reachability changes: the callback runs as the service would run it.
    void report(std::uint32_t flags)
    {
        // Stored before the call, so a callback that reads flags() sees the new value, and stored
        // even when the target is unscheduled and nobody is told.
        m_flags = flags;
        if (m_scheduled && m_callback)
            m_callback(*this, flags);
    }

private:
    QString m_host;
    bool m_failCallback;
    bool m_failSchedule;
    Callback m_callback;
    bool m_scheduled = false;
    // Empty until the first report().
    std::optional<std::uint32_t> m_flags;
};

class FakeReachabilityService final : public ReachabilityService {
public:
    enum class Failure { None, Create, Callback, Schedule };
    Failure failure = Failure::None;

    std::shared_ptr<ReachabilityTarget> createTargetWithName(const QString& hostName) override
    {
        // A refused creation adds nothing to targets.
        if (failure == Failure::Create)
            return nullptr;
        auto target = std::make_shared<FakeReachabilityTarget>(hostName, failure == Failure::Callback, failure == Failure::Schedule);
        targets.append(target);
        return target;
    }
    // Follows the knob rather than the last call: it reports an error as soon as failure is set,
    // and 0 again once it is back to None.
    int lastError() const override { return failure == Failure::None ? 0 : 22; }
    QString lastErrorString() const override { return failure == Failure::None ? QString() : QStringLiteral("Invalid argument"); }

    QList<std::shared_ptr<FakeReachabilityTarget>> targets;
};

} // namespace velmor::test
