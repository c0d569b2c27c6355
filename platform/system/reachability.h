#pragma once

#include "system/export.h"

#include "core/object.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

// Reachability flags of a host. Only these two are ever set.
enum ReachabilityFlag : std::uint32_t {
    ReachabilityFlagReachable = 1u << 1,          // packets to the host have a route
    ReachabilityFlagConnectionRequired = 1u << 2, // a link must be brought up first
};

// Watches whether one host can be reached. Made by a ReachabilityService; reports on the
// event loop of the thread that scheduled it, and only when its flags change.
//
// Ownership: the caller owns the target. The target does not own what its callback
// refers to: unschedule it (or clear the callback) before that goes away.
class VELMOR_SYSTEM_EXPORT ReachabilityTarget : public Object {
public:
    using Callback = std::function<void(ReachabilityTarget& target, std::uint32_t flags)>;

    ReachabilityTarget() = default;
    ReachabilityTarget(const ReachabilityTarget&) = delete;
    ReachabilityTarget& operator=(const ReachabilityTarget&) = delete;
    ~ReachabilityTarget() override;

    // The host name or address the target watches.
    virtual QString hostName() const = 0;
    // Sets the routine to call on a change of the flags; an empty one clears it. False when
    // it cannot be set.
    virtual bool setCallback(Callback callback) = 0;
    // Starts watching, on the calling thread's event loop. The first answer is the starting
    // point: the callback runs on changes after it. False when watching cannot start.
    virtual bool scheduleWithCurrentThread() = 0;
    virtual void unschedule() = 0;
    // The flags as last found; std::nullopt before the first answer.
    virtual std::optional<std::uint32_t> flags() const = 0;
};

// Makes reachability targets. The process-wide service is the system's own (rtnetlink on
// Linux); tests install another with setShared().
class VELMOR_SYSTEM_EXPORT ReachabilityService {
public:
    ReachabilityService() = default;
    ReachabilityService(const ReachabilityService&) = delete;
    ReachabilityService& operator=(const ReachabilityService&) = delete;
    virtual ~ReachabilityService();

    // A target for a host name or IPv4 address; null when it cannot be made (see lastError()).
    virtual std::shared_ptr<ReachabilityTarget> createTargetWithName(const QString& hostName) = 0;
    // The error of the last failed operation (an errno value) and its text.
    virtual int lastError() const = 0;
    virtual QString lastErrorString() const = 0;

    // The process-wide service, created on first use and kept until the process ends.
    // Safe from any thread.
    static std::shared_ptr<ReachabilityService> shared();
    // Replaces it; null puts the system's own back.
    static void setShared(std::shared_ptr<ReachabilityService> service);
};

} // namespace velmor
