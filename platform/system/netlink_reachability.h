#pragma once

#include "system/export.h"
#include "system/reachability.h"
#include "system/rtnetlink_monitor.h"

#include <QThread>

#include <memory>
#include <vector>

namespace velmor {

class NetlinkReachabilityTarget;

// Reachability on Linux: a host is reachable when the kernel's routing table has a route
// for its IPv4 address (a local, unicast or broadcast route; not an unreachable, blackhole
// or prohibit one). Host names are resolved for every check, without blocking the event
// loop; a name that does not resolve counts as unreachable. Every burst of rtnetlink
// change messages (see RtnetlinkMonitor) checks every scheduled target again. No link
// has to be brought up on demand here, so ConnectionRequired is never set.
//
// All targets of one service are scheduled on one thread, the first that schedules one.
// The service owns its monitor; targets refer to the service weakly.
class VELMOR_SYSTEM_EXPORT NetlinkReachabilityService : public ReachabilityService,
                                                        public std::enable_shared_from_this<NetlinkReachabilityService> {
public:
    // `scheduler`, when given, times the merging of change messages (tests).
    static std::shared_ptr<NetlinkReachabilityService> create(Scheduler* scheduler = nullptr);
    ~NetlinkReachabilityService() override;

    std::shared_ptr<ReachabilityTarget> createTargetWithName(const QString& hostName) override;
    int lastError() const override { return m_lastError; }
    QString lastErrorString() const override;

private:
    friend class NetlinkReachabilityTarget;
    explicit NetlinkReachabilityService(Scheduler* scheduler) : m_scheduler(scheduler) {}
    bool schedule(const std::shared_ptr<NetlinkReachabilityTarget>& target);
    void unschedule(const NetlinkReachabilityTarget* target);
    void networkChanged();

    Scheduler* m_scheduler;
    int m_lastError = 0;
    QThread* m_thread = nullptr;
    std::unique_ptr<RtnetlinkMonitor> m_monitor;
    std::vector<std::weak_ptr<NetlinkReachabilityTarget>> m_scheduled;
};

} // namespace velmor
