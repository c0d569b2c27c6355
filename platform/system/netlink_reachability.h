#pragma once

#include "system/export.h"
#include "system/reachability.h"
#include "system/rtnetlink_monitor.h"

#include <QThread>

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class NetlinkReachabilityTarget;

// Reachability on Linux: a host is reachable when the kernel's routing table has a route
// for its IPv4 address (a local, unicast or broadcast route; not an unreachable, blackhole
// or prohibit one). Host names are resolved for every check, without blocking the event
// loop. A look-up that fails leaves the target on the last address that the name resolved
// to (a DNS hiccup is no network change); a name that has never resolved counts as
// unreachable. Look-ups may finish out of order: an answer older than one already taken
// is dropped. Every burst of rtnetlink change messages (see RtnetlinkMonitor) checks every
// scheduled target again. No link has to be brought up on demand here, so
// ConnectionRequired is never set.
//
// All targets of one service are scheduled on one thread, the first that schedules one.
// The service owns its monitor; targets refer to the service weakly.
class VELMOR_SYSTEM_EXPORT NetlinkReachabilityService : public ReachabilityService,
                                                        public std::enable_shared_from_this<NetlinkReachabilityService> {
public:
    // Looks `hostName` up without blocking and calls `report` once, on the event loop of
    // `context`'s thread, with its first IPv4 address, or std::nullopt when it does not
    // resolve. A report due after `context` is destroyed is dropped.
    using HostResolver = std::function<void(const QString& hostName, QObject* context, std::function<void(std::optional<in_addr>)> report)>;

    // `scheduler`, when given, times the merging of change messages; `resolver`, when
    // given, replaces the system's name look-up (tests).
    static std::shared_ptr<NetlinkReachabilityService> create(Scheduler* scheduler = nullptr, HostResolver resolver = {});
    ~NetlinkReachabilityService() override;

    std::shared_ptr<ReachabilityTarget> createTargetWithName(const QString& hostName) override;
    int lastError() const override { return m_lastError; }
    QString lastErrorString() const override;

private:
    friend class NetlinkReachabilityTarget;
    NetlinkReachabilityService(Scheduler* scheduler, HostResolver resolver);
    bool schedule(const std::shared_ptr<NetlinkReachabilityTarget>& target);
    void unschedule(const NetlinkReachabilityTarget* target);
    void networkChanged();

    Scheduler* m_scheduler;
    HostResolver m_resolver;
    int m_lastError = 0;
    QThread* m_thread = nullptr;
    std::unique_ptr<RtnetlinkMonitor> m_monitor;
    std::vector<std::weak_ptr<NetlinkReachabilityTarget>> m_scheduled;
};

} // namespace velmor
