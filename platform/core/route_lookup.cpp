/*
 * Asks the Linux kernel through a routing netlink socket which route an IPv4 destination takes, or
 * which default route the main table holds. The constructor opens and binds the socket; a query
 * then sends one request, picks its own answers out of what arrives, and hands each route as plain
 * facts to a callback. The socket remembers how the latest query failed, because an empty result
 * alone does not tell "no route" from "could not ask". The free function at the end uses that to
 * give a three-way answer.
 */
#include "core/route_lookup.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace velmor {

namespace {

// Shared by all sockets so that requests get distinct numbers. Relaxed order is enough, since no
// other data is published through it.
std::atomic<std::uint32_t> s_sequence{0};

// Route replies are small; a dump of the main table fits many of them per read.
constexpr std::size_t kReplyBufferSize = 16384;

// Expects a route message. Addresses are copied as they come, in network byte order.
RouteFacts factsOf(const nlmsghdr* header)
{
    RouteFacts facts;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    facts.type = route->rtm_type;
    // This header field has just 8 bits, so a larger table number arrives in the RTA_TABLE
    // attribute, which overrides it below.
    std::uint32_t table = route->rtm_table;
    int length = int(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const auto readU32 = [attribute](std::uint32_t& out) {
            // An attribute with fewer than 4 bytes is ignored and the earlier value stays; memcpy
            // avoids relying on the payload's alignment.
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
    // Computed after the loop because an attribute may have changed the table. Prefix length 0
    // matches every address; the type test leaves out a default entry that is, say, a blackhole.
    facts.isDefault = route->rtm_dst_len == 0 && route->rtm_type == RTN_UNICAST && table == RT_TABLE_MAIN;
    return facts;
}

// Packets take the route (a unicast, local, broadcast, anycast or multicast one), as
// opposed to an unreachable, blackhole or prohibit one.
bool carriesPackets(const RouteFacts& route)
{
    switch (route.type) {
    case RTN_UNICAST:
    case RTN_LOCAL:
    case RTN_BROADCAST:
    case RTN_ANYCAST:
    case RTN_MULTICAST: return true;
    default: return false;
    }
}

} // namespace

// A constructor cannot return an error, so a failure is recorded and the descriptor left empty,
// which later queries check for.
RoutingSocket::RoutingSocket()
    : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
{
    if (!m_fd) {
        fail(Failure::Open, errno);
        return;
    }
    // Limits each wait for an answer to one second, so a lost reply cannot hold the caller
    // forever.
    const timeval limit{1, 0};
    ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Bound to a port of the kernel's choosing: replies to us carry it.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    socklen_t length = sizeof local;
    if (::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // Recorded before the reset, since closing the descriptor could change errno.
        fail(Failure::Open, errno);
        m_fd.reset();
        return;
    }
    m_port = local.nl_pid;
}

bool RoutingSocket::fail(Failure failure, int error)
{
    m_failure = failure;
    m_error = error;
    return false;
}

// Sends one request, for a destination or (without one) a dump of the IPv4 routes, and
// hands each route of the answer to `onRoute` until the answer is complete.
template <class OnRoute>
bool RoutingSocket::ask(std::optional<std::uint32_t> destination, OnRoute onRoute)
{
    // Repeats the error kept from the constructor, so each query on a socket that did not open
    // reports the original cause.
    if (!m_fd)
        return fail(Failure::Open, m_error);
    m_failure = Failure::None;
    m_error = 0;
    const std::uint32_t sequence = s_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    struct {
        nlmsghdr header;
        rtmsg route;
        std::array<char, RTA_SPACE(sizeof(std::uint32_t))> attributes;
    } message{};
    // The length first covers the 16-byte header and the 12-byte route part, 28 bytes. A
    // destination adds an attribute of 4 header and 4 address bytes, making 36; a dump request is
    // sent without it.
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    message.header.nlmsg_type = RTM_GETROUTE;
    message.header.nlmsg_flags = NLM_F_REQUEST | (destination ? 0 : NLM_F_DUMP);
    message.header.nlmsg_seq = sequence;
    message.header.nlmsg_pid = m_port;
    message.route.rtm_family = AF_INET;
    if (destination) {
        // All 32 bits count: the question is about one host, not a network.
        message.route.rtm_dst_len = 32;
        auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&message) + NLMSG_ALIGN(message.header.nlmsg_len));
        attribute->rta_type = RTA_DST;
        attribute->rta_len = RTA_LENGTH(sizeof(std::uint32_t));
        std::memcpy(RTA_DATA(attribute), &*destination, sizeof(std::uint32_t));
        message.header.nlmsg_len = NLMSG_ALIGN(message.header.nlmsg_len) + RTA_SPACE(sizeof(std::uint32_t));
    }
    // The port stays 0, which addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd.get(), &message, message.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        ssize_t(message.header.nlmsg_len))
        return fail(Failure::Write, errno);

    alignas(nlmsghdr) std::array<char, kReplyBufferSize> buffer;
    // A dump may be spread over several reads, so reading goes on until a message ends the answer.
    for (;;) {
        const ssize_t received = ::recv(m_fd.get(), buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0) // a time-out too: the kernel answers at once or not at all
            return fail(Failure::Read, received < 0 ? errno : EPROTO);
        auto remaining = static_cast<unsigned int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // Skips messages that are not for this request, such as a late reply to an earlier one
            // that timed out on the same socket.
            if (header->nlmsg_seq != sequence || header->nlmsg_pid != m_port)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* answer = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                // The kernel sends a negative errno, so -ENETUNREACH is stored as ENETUNREACH.
                // Zero is a plain acknowledgement and ends the query successfully without a route.
                return answer->error == 0 || fail(Failure::Refused, -answer->error);
            }
            if (header->nlmsg_type == RTM_NEWROUTE) {
                onRoute(factsOf(header));
                if (destination) // one route answers; a dump ends with NLMSG_DONE
                    return true;
            }
        }
    }
}

// An empty result with failure None means the kernel answered but named no route.
std::optional<RouteFacts> RoutingSocket::routeTo(std::uint32_t destination)
{
    std::optional<RouteFacts> found;
    if (!ask(destination, [&](const RouteFacts& facts) { found = facts; }))
        return std::nullopt;
    return found;
}

std::optional<RouteFacts> RoutingSocket::defaultRoute()
{
    std::optional<RouteFacts> best;
    const bool answered = ask(std::nullopt, [&](const RouteFacts& facts) {
        // The lowest priority value wins: of defaults with 600 and 100, the one with 100 is kept.
        // On a tie the first one reported stays.
        if (facts.isDefault && (!best || facts.priority < best->priority))
            best = facts;
    });
    // Routes gathered before a dump broke off are discarded, as a better one might have followed.
    // Having no default route also gives an empty result, so failure() tells the two apart.
    if (!answered)
        return std::nullopt;
    return best;
}

RouteLookupResult lookUpRoute(const in_addr& address)
{
    RoutingSocket socket;
    const std::optional<RouteFacts> route = socket.routeTo(address.s_addr);
    if (route)
        return carriesPackets(*route) ? RouteLookupResult::Reachable : RouteLookupResult::Unreachable;
    const RoutingSocket::Failure failure = socket.failure();
    // A refusal is the kernel's own answer that no route exists, so it counts as Unreachable;
    // errors in opening, sending or receiving say nothing about the route and give Failed.
    return failure == RoutingSocket::Failure::None || failure == RoutingSocket::Failure::Refused ? RouteLookupResult::Unreachable
                                                                                                 : RouteLookupResult::Failed;
}

} // namespace velmor
