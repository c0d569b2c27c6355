/*
 * Listens on a routing netlink socket and calls back once per burst of link, address or route
 * changes. The constructor opens the socket and ties it to the thread's event loop; readMessages()
 * drains it and schedules the delayed callback.
 */
#include "system/rtnetlink_monitor.h"

#include "core/exception.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace velmor {

RtnetlinkMonitor::RtnetlinkMonitor(std::function<void()> changed, Scheduler* scheduler)
    : m_changed(std::move(changed)),
      m_scheduler(scheduler)
{
    UniqueDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    // errno is saved at once, before closing the descriptor can change it. On failure no notifier
    // exists, so nothing is ever reported.
    if (!fd || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        m_error = errno;
        return;
    }
    m_fd = std::move(fd);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readMessages(); });
}

RtnetlinkMonitor::~RtnetlinkMonitor()
{
    // The notifier goes before the descriptor it watches is closed. The pending call holds this
    // object's address and must not outlive it.
    m_notifier.reset();
    m_pending.cancel();
}

void RtnetlinkMonitor::readMessages()
{
    bool changed = false;
    alignas(nlmsghdr) char buffer[16384];
    // Bounded per wake-up: what is left wakes the notifier again.
    for (int round = 0; round < 64; ++round) {
        const ssize_t length = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
        if (length < 0 && errno == EINTR)
            continue;
        // An empty socket ends the loop here with EAGAIN, the usual way out.
        if (length < 0) {
            changed = changed || errno == ENOBUFS; // messages were lost: assume anything changed
            break;
        }
        auto remaining = static_cast<unsigned int>(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, remaining); message = NLMSG_NEXT(message, remaining)) {
            switch (message->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
            case RTM_NEWADDR:
            case RTM_DELADDR:
            case RTM_NEWROUTE:
            case RTM_DELROUTE: changed = true; break;
            default: break;
            }
        }
    }
    // A callback already pending covers these changes too. Its delay is not restarted, so a steady
    // stream of messages cannot postpone it forever.
    if (!changed || m_pending.isActive())
        return;
    Scheduler& scheduler = m_scheduler ? *m_scheduler : Scheduler::main();
    m_pending = scheduler.schedule(kSettleSeconds, [this] {
        if (m_changed)
            m_changed();
    });
}

} // namespace velmor
