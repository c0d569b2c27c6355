#pragma once

#include "system/export.h"

#include "core/scheduler.h"
#include "core/unique_descriptor.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmor {

// Tells when the system's network configuration changed: links, IPv4 and IPv6 addresses
// and routes, as rtnetlink announces them. The messages of one burst (an interface coming
// up announces its link, its addresses and its routes one after the other) are merged:
// `changed` runs once, kSettleSeconds after the first message of the burst, on the event
// loop of the thread that made the monitor. Lost messages (a full socket buffer) count as
// a change.
//
// Ownership: the monitor owns its netlink socket; destroying it stops watching at once,
// and a merged report still pending is dropped.
class VELMOR_SYSTEM_EXPORT RtnetlinkMonitor {
public:
    static constexpr double kSettleSeconds = 0.2;

    // `scheduler`, when given, times the merging (tests); it must outlive the monitor.
    explicit RtnetlinkMonitor(std::function<void()> changed, Scheduler* scheduler = nullptr);
    ~RtnetlinkMonitor();
    RtnetlinkMonitor(const RtnetlinkMonitor&) = delete;
    RtnetlinkMonitor& operator=(const RtnetlinkMonitor&) = delete;

    // False when the socket could not be opened; error() then holds the errno value.
    bool isValid() const { return m_fd.isValid(); }
    int error() const { return m_error; }

private:
    void readMessages();

    std::function<void()> m_changed;
    Scheduler* m_scheduler;
    UniqueDescriptor m_fd;
    int m_error = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    TimerHandle m_pending; // the merged report under way, if any
};

} // namespace velmor
