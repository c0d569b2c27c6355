/*
 * Turns kernel network changes into per-host reachability flags. Scheduling a target registers it
 * with the service, which starts one shared monitor on first need, and then checks the host at
 * once. A check goes straight to the routing table for a numeric address and through the resolver
 * for a name; both paths end in found(), which stores the flags and calls back on a change. A
 * monitor report repeats the check for the scheduled targets. Objects refer to each other weakly,
 * so a pending look-up or a list entry keeps no target alive.
 */
#include "system/netlink_reachability.h"

#include "core/route_lookup.h"

#include "core/exception.h"
#include "core/format.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>

namespace velmor {

// Must be held by a shared_ptr: scheduling hands out shared_from_this(), and look-ups keep a weak
// pointer to the target.
class NetlinkReachabilityTarget final : public ReachabilityTarget, public std::enable_shared_from_this<NetlinkReachabilityTarget> {
public:
    NetlinkReachabilityTarget(std::weak_ptr<NetlinkReachabilityService> service, QString hostName)
        : m_service(std::move(service)),
          m_hostName(std::move(hostName))
    {}
    ~NetlinkReachabilityTarget() override { NetlinkReachabilityTarget::unschedule(); }

    QString hostName() const override { return m_hostName; }
    bool setCallback(Callback callback) override
    {
        m_callback = std::move(callback);
        return true;
    }
    bool scheduleWithCurrentThread() override
    {
        const auto service = m_service.lock();
        if (!service || !service->schedule(shared_from_this()))
            return false;
        // Set before check(), because a numeric address is answered inside that call and found()
        // ignores answers while this is false.
        m_scheduled = true;
        check();
        return true;
    }
    void unschedule() override
    {
        if (!m_scheduled)
            return;
        m_scheduled = false;
        m_lookups.reset(); // a look-up under way reports to nobody
        if (const auto service = m_service.lock())
            service->unschedule(this);
    }
    std::optional<std::uint32_t> flags() const override { return m_flags; }
    QString description() const override
    {
        return format(u"<NetlinkReachabilityTarget %p host %@>", static_cast<const void*>(this), m_hostName);
    }

    // Finds the flags now and reports them when they changed.
    void check()
    {
        // inet_aton() returns nonzero for a numeric IPv4 address, which needs no resolver and is
        // answered before check() returns.
        in_addr address{};
        if (::inet_aton(m_hostName.toLatin1().constData(), &address) != 0) {
            found(flagsFor(address));
            return;
        }
        const auto service = m_service.lock();
        if (!service)
            return;
        // unschedule() destroys the context, so the first name look-up after scheduling again
        // makes a new one.
        if (!m_lookups)
            m_lookups = std::make_unique<QObject>();
        const std::uint64_t lookUp = ++m_lookUpsStarted;
        service->m_resolver(m_hostName, m_lookups.get(), [weak = weak_from_this(), lookUp](std::optional<in_addr> resolved) {
            if (const auto self = weak.lock())
                self->resolved(lookUp, resolved);
        });
    }

private:
    static std::uint32_t flagsFor(const in_addr& address)
    {
        return lookUpRoute(address) == RouteLookupResult::Reachable ? ReachabilityFlagReachable : 0u;
    }

    void resolved(std::uint64_t lookUp, std::optional<in_addr> address)
    {
        // Numbers start at 1. If look-ups 1 and 2 run and 2 answers first, the newest taken is 2
        // and the late answer 1 is dropped. In order, both are taken.
        if (!m_scheduled || lookUp <= m_newestLookUpTaken)
            return; // stale: a later look-up has answered already
        m_newestLookUpTaken = lookUp;
        // A failed look-up leaves the old address, but its route is looked up afresh, so a lost
        // route still shows while names do not resolve.
        if (address)
            m_lastAddress = address;
        found(m_lastAddress ? flagsFor(*m_lastAddress) : 0u);
    }

    void found(std::uint32_t newFlags)
    {
        if (!m_scheduled)
            return;
        // The new flags are stored before the callback runs, so flags() called from inside it
        // agrees with the argument. With no previous value there is nothing to compare and no
        // report.
        const std::optional<std::uint32_t> previous = std::exchange(m_flags, newFlags);
        if (!previous || *previous == newFlags || !m_callback)
            return;
        const auto keep = shared_from_this(); // the callback may let the target go
        // A copy is called, because the callback may replace m_callback through setCallback()
        // while it runs.
        const Callback callback = m_callback;
        catchAtBoundary([&] { callback(*this, newFlags); });
    }

    std::weak_ptr<NetlinkReachabilityService> m_service;
    QString m_hostName;
    Callback m_callback;
    bool m_scheduled = false;
    std::optional<std::uint32_t> m_flags;
    std::unique_ptr<QObject> m_lookups; // context of the host-name look-ups under way
    std::uint64_t m_lookUpsStarted = 0;
    std::uint64_t m_newestLookUpTaken = 0;
    std::optional<in_addr> m_lastAddress; // what the name resolved to last
};

namespace {

void resolveWithTheSystem(const QString& hostName, QObject* context, std::function<void(std::optional<in_addr>)> report)
{
    QHostInfo::lookupHost(hostName, context, [report = std::move(report)](const QHostInfo& info) {
        for (const QHostAddress& resolved : info.addresses()) {
            // Routes are looked up by IPv4 address only, so a name that has just IPv6 addresses is
            // reported as std::nullopt.
            if (resolved.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            in_addr address{};
            // Qt gives the address in host byte order, while in_addr holds network byte order.
            address.s_addr = htonl(resolved.toIPv4Address());
            report(address);
            return;
        }
        report(std::nullopt);
    });
}

} // namespace

// m_resolver is never left empty, so check() calls it without a test.
NetlinkReachabilityService::NetlinkReachabilityService(Scheduler* scheduler, HostResolver resolver)
    : m_scheduler(scheduler),
      m_resolver(resolver ? std::move(resolver) : HostResolver(resolveWithTheSystem))
{}

std::shared_ptr<NetlinkReachabilityService> NetlinkReachabilityService::create(Scheduler* scheduler, HostResolver resolver)
{
    // The constructor is private, so std::make_shared cannot reach it. A shared owner is required:
    // targets get weak_from_this() and networkChanged() takes shared_from_this().
    return std::shared_ptr<NetlinkReachabilityService>(new NetlinkReachabilityService(scheduler, std::move(resolver)));
}

NetlinkReachabilityService::~NetlinkReachabilityService() = default;

QString NetlinkReachabilityService::lastErrorString() const
{
    return QString::fromLocal8Bit(std::strerror(m_lastError));
}

std::shared_ptr<ReachabilityTarget> NetlinkReachabilityService::createTargetWithName(const QString& hostName)
{
    if (hostName.isEmpty()) {
        m_lastError = EINVAL;
        return nullptr;
    }
    return std::make_shared<NetlinkReachabilityTarget>(weak_from_this(), hostName);
}

bool NetlinkReachabilityService::schedule(const std::shared_ptr<NetlinkReachabilityTarget>& target)
{
    QThread* const current = QThread::currentThread();
    // The thread is fixed once a monitor works and stays fixed even when no target is scheduled
    // any more. Another thread then gets EXDEV.
    if (m_thread && m_thread != current) {
        m_lastError = EXDEV;
        return false;
    }
    if (!m_monitor) {
        auto monitor = std::make_unique<RtnetlinkMonitor>([this] { networkChanged(); }, m_scheduler);
        // A monitor that failed is not kept, so the next call tries again, from whichever thread
        // makes it.
        if (!monitor->isValid()) {
            m_lastError = monitor->error();
            return false;
        }
        m_monitor = std::move(monitor);
        m_thread = current;
    }
    std::erase_if(m_scheduled, [](const auto& weak) { return weak.expired(); });
    m_scheduled.push_back(target);
    return true;
}

void NetlinkReachabilityService::unschedule(const NetlinkReachabilityTarget* target)
{
    // Expired entries go too. That covers a call from a target's destructor, where the weak
    // pointer can no longer be locked and the comparison would not find it.
    std::erase_if(m_scheduled, [target](const auto& weak) {
        const auto scheduled = weak.lock();
        return !scheduled || scheduled.get() == target;
    });
}

void NetlinkReachabilityService::networkChanged()
{
    // Keeps the service, and with it the monitor that is calling, alive if a callback drops the
    // last outside reference. A target unscheduled during the round may still be checked, but
    // found() drops the answer.
    const auto self = shared_from_this();
    const auto targets = m_scheduled; // callbacks may schedule and unschedule
    for (const auto& weak : targets) {
        if (const auto target = weak.lock())
            target->check();
    }
}

} // namespace velmor
