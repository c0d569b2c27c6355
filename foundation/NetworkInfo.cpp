#include "foundation/NetworkInfo.h"

#include "core/format.h"
#include "core/unique_descriptor.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <err.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace {

std::atomic<std::int32_t> g_sequenceNumber{0};

// Routing replies are small; a dump of the main table fits many of them per read.
constexpr std::size_t kReplyBufferSize = 16384;

// The facts of one IPv4 route that the look-up needs.
struct RouteFacts {
    std::uint32_t preferredSource = 0; // network byte order, 0 when absent
    std::uint32_t gateway = 0;
    std::uint32_t priority = 0;
    bool isDefault = false;
};

class RouteSocket {
public:
    RouteSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}

    bool isOpen() const { return m_fd.isValid(); }

    // Binds to a port of the kernel's choosing; replies to us carry it.
    bool bindPort()
    {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        socklen_t length = sizeof local;
        if (::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
            || ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return false;
        m_port = local.nl_pid;
        return true;
    }

    // Sends a route request: for one destination, or a dump of the IPv4 routes.
    bool request(std::uint32_t sequence, std::optional<std::uint32_t> destination)
    {
        struct {
            nlmsghdr header;
            rtmsg route;
            std::array<char, RTA_SPACE(sizeof(std::uint32_t))> attributes;
        } message{};
        message.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        message.header.nlmsg_type = RTM_GETROUTE;
        message.header.nlmsg_flags = NLM_F_REQUEST | (destination ? 0 : NLM_F_DUMP);
        message.header.nlmsg_seq = sequence;
        message.header.nlmsg_pid = m_port;
        message.route.rtm_family = AF_INET;
        if (destination) {
            message.route.rtm_dst_len = 32;
            auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&message) + NLMSG_ALIGN(message.header.nlmsg_len));
            attribute->rta_type = RTA_DST;
            attribute->rta_len = RTA_LENGTH(sizeof(std::uint32_t));
            std::memcpy(RTA_DATA(attribute), &*destination, sizeof(std::uint32_t));
            message.header.nlmsg_len = NLMSG_ALIGN(message.header.nlmsg_len) + RTA_SPACE(sizeof(std::uint32_t));
        }
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return ::sendto(m_fd.get(), &message, message.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
            == ssize_t(message.header.nlmsg_len);
    }

    // Reads the replies to `sequence`, handing each route to `onRoute`, until the answer
    // is complete. Returns 0 on success, else the error: negative for a failed read,
    // positive for the kernel's refusal of the request.
    template <class OnRoute>
    int readReplies(std::uint32_t sequence, bool dump, OnRoute onRoute)
    {
        alignas(nlmsghdr) std::array<char, kReplyBufferSize> buffer;
        for (;;) {
            const ssize_t received = ::recv(m_fd.get(), buffer.data(), buffer.size(), 0);
            if (received < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            auto remaining = static_cast<unsigned int>(received);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
                 header = NLMSG_NEXT(header, remaining)) {
                if (header->nlmsg_seq != sequence || header->nlmsg_pid != m_port)
                    continue;
                if (header->nlmsg_type == NLMSG_DONE)
                    return 0;
                if (header->nlmsg_type == NLMSG_ERROR) {
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                    if (error->error == 0)
                        return 0;
                    return -error->error;
                }
                if (header->nlmsg_type == RTM_NEWROUTE) {
                    onRoute(factsOf(header));
                    if (!dump)
                        return 0;
                }
            }
        }
    }

private:
    static RouteFacts factsOf(const nlmsghdr* header)
    {
        RouteFacts facts;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
        std::uint32_t table = route->rtm_table;
        int length = int(RTM_PAYLOAD(header));
        for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
            const auto readU32 = [attribute](std::uint32_t& out) {
                if (RTA_PAYLOAD(attribute) >= sizeof out)
                    std::memcpy(&out, RTA_DATA(attribute), sizeof out);
            };
            switch (attribute->rta_type) {
            case RTA_PREFSRC: readU32(facts.preferredSource); break;
            case RTA_GATEWAY: readU32(facts.gateway); break;
            case RTA_PRIORITY: readU32(facts.priority); break;
            case RTA_TABLE: readU32(table); break;
            default: break;
            }
        }
        facts.isDefault = route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST && table == RT_TABLE_MAIN;
        return facts;
    }

    velmor::UniqueDescriptor m_fd;
    std::uint32_t m_port = 0;
};

std::uint32_t nextSequenceNumber()
{
    return std::uint32_t(g_sequenceNumber.fetch_add(1, std::memory_order_relaxed) + 1);
}

// Sends one request, for a destination or (without one) a dump of the routes, and hands
// each route of the answer to `onRoute`. False, with `failed` set to the warning text,
// when the request or the answer fails.
template <class OnRoute>
bool askForRoutes(RouteSocket& socket, std::optional<std::uint32_t> destination, const char*& failed, OnRoute onRoute)
{
    const std::uint32_t sequence = nextSequenceNumber();
    if (!socket.request(sequence, destination)) {
        failed = "error in writing to routing socket";
        return false;
    }
    const int error = socket.readReplies(sequence, !destination, onRoute);
    if (error != 0) {
        // A refused request (no route to the host) is the kernel's answer to our write.
        errno = error > 0 ? error : -error;
        failed = error > 0 ? "error in writing to routing socket" : "error in reading from routing socket";
        return false;
    }
    return true;
}

// The route to one destination; `failed` receives the warning text when there is none.
std::optional<RouteFacts> routeTo(RouteSocket& socket, std::uint32_t destination, const char*& failed)
{
    std::optional<RouteFacts> found;
    if (!askForRoutes(socket, destination, failed, [&](const RouteFacts& facts) { found = facts; }))
        return std::nullopt;
    return found;
}

// The default route of the main table with the lowest priority value.
std::optional<RouteFacts> defaultRoute(RouteSocket& socket, const char*& failed)
{
    std::optional<RouteFacts> best;
    const bool answered = askForRoutes(socket, std::nullopt, failed, [&](const RouteFacts& facts) {
        if (facts.isDefault && (!best || facts.priority < best->priority))
            best = facts;
    });
    if (!answered)
        return std::nullopt;
    return best;
}

} // namespace

std::uint32_t getLocalIPAddressOfInterfaceOfRouteTo(const char* host)
{
    if (!host) {
        ::warn("no IP address given");
        return 0;
    }
    in_addr address{};
    if (::inet_aton(host, &address) == 0)
        address.s_addr = 0; // not an address: the default route

    RouteSocket socket;
    if (!socket.isOpen()) {
        ::warn("cannot open routing socket");
        return 0;
    }
    if (!socket.bindPort()) {
        ::warn("cannot open routing socket");
        return 0;
    }

    const char* failed = nullptr;
    std::optional<RouteFacts> route;
    if (address.s_addr != 0) {
        route = routeTo(socket, address.s_addr, failed);
    } else {
        // The default route often names no source of its own; the route to its gateway does.
        route = defaultRoute(socket, failed);
        if (route && route->preferredSource == 0 && route->gateway != 0)
            route = routeTo(socket, route->gateway, failed);
    }
    if (failed) {
        ::warn("%s", failed);
        return 0;
    }
    if (!route || route->preferredSource == 0) {
        ::warn("routing socket reply does not contain the desired information");
        return 0;
    }
    return route->preferredSource;
}

std::optional<QString> NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo(const QString& host)
{
    const QByteArray utf8 = host.toUtf8();
    const std::uint32_t address = getLocalIPAddressOfInterfaceOfRouteTo(host.isNull() ? nullptr : utf8.constData());
    if (address == 0)
        return std::nullopt;
    const auto* octets = reinterpret_cast<const unsigned char*>(&address);
    return velmor::format(QStringLiteral("%u.%u.%u.%u"), unsigned(octets[0]), unsigned(octets[1]), unsigned(octets[2]),
                          unsigned(octets[3]));
}
