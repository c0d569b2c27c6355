#pragma once

// Questions to the kernel's routing table (rtnetlink RTM_GETROUTE) about IPv4 routes.

#include "core/export.h"
#include "core/unique_descriptor.h"

#include <netinet/in.h>

#include <cstdint>
#include <optional>

namespace velmor {

// What callers need of one IPv4 route. Addresses in network byte order, 0 when absent.
struct RouteFacts {
    unsigned char type = 0; // RTN_UNICAST, RTN_LOCAL, RTN_UNREACHABLE, ...
    std::uint32_t preferredSource = 0;
    std::uint32_t gateway = 0;
    std::uint32_t priority = 0;
    bool isDefault = false; // a unicast route to 0.0.0.0/0 in the main table
};

// A netlink socket for route questions. Every answer is waited for at most a second (the
// kernel answers at once). Any thread; a socket serves one caller at a time.
class VELMOR_CORE_EXPORT RoutingSocket {
public:
    enum class Failure {
        None,
        Open,    // no socket (or it could not be bound)
        Write,   // the request could not be sent
        Refused, // the kernel refused the request (as for an address it has no route to)
        Read,    // no answer could be read
    };

    RoutingSocket();

    // The route that packets to `destination` would take; std::nullopt on failure.
    std::optional<RouteFacts> routeTo(std::uint32_t destination);
    // The default route of the main table with the lowest priority value; std::nullopt
    // when there is none or on failure.
    std::optional<RouteFacts> defaultRoute();

    // How the last question failed, and the errno value.
    Failure failure() const { return m_failure; }
    int error() const { return m_error; }

private:
    template <class OnRoute>
    bool ask(std::optional<std::uint32_t> destination, OnRoute onRoute);
    bool fail(Failure failure, int error);

    UniqueDescriptor m_fd;
    std::uint32_t m_port = 0;
    Failure m_failure = Failure::None;
    int m_error = 0;
};

enum class RouteLookupResult {
    Reachable,   // the routing table has a route for the address that carries packets
    Unreachable, // no route, or an unreachable, blackhole or prohibit route
    Failed,      // the kernel could not be asked
};

// Whether packets to the IPv4 `address` have a route.
VELMOR_CORE_EXPORT RouteLookupResult lookUpRoute(const in_addr& address);

} // namespace velmor
