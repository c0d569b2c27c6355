#pragma once

#include "system/export.h"

#include <netinet/in.h>

namespace velmor {

enum class RouteLookupResult {
    Reachable,   // the routing table has a route for the address (also a local one)
    Unreachable, // no route, or an unreachable, blackhole or prohibit route
    Failed,      // the kernel could not be asked
};

// Asks the kernel's routing table (rtnetlink RTM_GETROUTE) which route packets to the IPv4
// `address` would take. Blocks for at most a second; the kernel answers at once.
VELMOR_SYSTEM_EXPORT RouteLookupResult lookUpRoute(const in_addr& address, int* error = nullptr);

} // namespace velmor
