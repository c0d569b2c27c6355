/*
 * The answer comes in two forms around one lookup: the string method passes its host to the free
 * function and prints the number it returns. The lookup takes one of two paths, a route to a
 * parsed address or the default route, and both end in the same checks. A value of 0 means failure
 * throughout, so no caller may take it for an address.
 */
#include "foundation/NetworkInfo.h"

#include "core/format.h"
#include "core/route_lookup.h"

#include <cerrno>

#include <arpa/inet.h>
#include <err.h>

namespace {

const char* warningFor(velmor::RoutingSocket::Failure failure)
{
    switch (failure) {
    case velmor::RoutingSocket::Failure::Open: return "cannot open routing socket";
    case velmor::RoutingSocket::Failure::Read: return "error in reading from routing socket";
    default: return "error in writing to routing socket"; // a refusal answers our write
    }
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

    velmor::RoutingSocket socket;
    std::optional<velmor::RouteFacts> route;
    if (address.s_addr != 0) {
        route = socket.routeTo(address.s_addr);
    } else {
        // The default route often names no source of its own; the route to its gateway does.
        route = socket.defaultRoute();
        if (route && route->preferredSource == 0 && route->gateway != 0)
            route = socket.routeTo(route->gateway);
    }
    if (socket.failure() != velmor::RoutingSocket::Failure::None) {
        // warn() appends the text for errno, so the socket's saved error must be put back first.
        errno = socket.error();
        ::warn("%s", warningFor(socket.failure()));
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
    // Only a null host becomes nullptr; an empty one is no address and asks for the default route.
    const std::uint32_t address = getLocalIPAddressOfInterfaceOfRouteTo(host.isNull() ? nullptr : utf8.constData());
    if (address == 0)
        return std::nullopt;
    // Network byte order puts the first octet at the lowest address, so this prints correctly on
    // any byte order.
    const auto* octets = reinterpret_cast<const unsigned char*>(&address);
    return velmor::format(QStringLiteral("%u.%u.%u.%u"), unsigned(octets[0]), unsigned(octets[1]), unsigned(octets[2]),
                          unsigned(octets[3]));
}
