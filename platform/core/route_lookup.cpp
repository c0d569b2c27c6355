#include "system/route_lookup.h"

#include "core/unique_descriptor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velmor {

namespace {

std::atomic<std::uint32_t> s_sequence{1};

RouteLookupResult failed(int* error, int code)
{
    if (error)
        *error = code;
    return RouteLookupResult::Failed;
}

} // namespace

RouteLookupResult lookUpRoute(const in_addr& address, int* error)
{
    UniqueDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd)
        return failed(error, errno);
    const timeval limit{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[RTA_SPACE(sizeof(in_addr))];
    } request{};
    const std::uint32_t sequence = s_sequence.fetch_add(1);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    auto* destination = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(sizeof(in_addr));
    std::memcpy(RTA_DATA(destination), &address, sizeof(in_addr));
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(destination->rta_len);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return failed(error, errno);

    alignas(nlmsghdr) char buffer[8192];
    for (int attempt = 0; attempt < 8; ++attempt) { // bounded: only our own answer matters
        const ssize_t length = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return failed(error, length < 0 ? errno : EPROTO);
        auto remaining = static_cast<unsigned int>(length);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != sequence)
                continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* answer = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                if (answer->error == 0)
                    continue; // an acknowledgement
                if (error)
                    *error = -answer->error;
                return RouteLookupResult::Unreachable;
            }
            if (message->nlmsg_type != RTM_NEWROUTE)
                continue;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
            switch (route->rtm_type) {
            case RTN_UNICAST:
            case RTN_LOCAL:
            case RTN_BROADCAST:
            case RTN_ANYCAST:
            case RTN_MULTICAST:
                return RouteLookupResult::Reachable;
            default:
                return RouteLookupResult::Unreachable;
            }
        }
    }
    return failed(error, ETIMEDOUT);
}

} // namespace velmor
