#pragma once

// NetworkInfo: the local IPv4 address of the network interface through which the
// system would reach a given host, found by asking the kernel's routing table
// (rtnetlink) for the route to the host and taking the route's preferred source address.
//
// The host is an IPv4 address in dotted-quad form; it is never resolved by name. A host
// that is no address (a name) or is 0.0.0.0 asks for the default route. Every failure
// answers 0 (null as a string) after a warning on standard error: the program name, the
// text and the system's error text. Any thread; each call uses a socket of its own.

#include "foundation/export.h"

#include <QString>

#include <cstdint>
#include <optional>

class QKFOUNDATION_EXPORT NetworkInfo {
public:
    NetworkInfo() = delete;

    // "a.b.c.d" of the local address; std::nullopt on failure. A null host is no host.
    static std::optional<QString> getLocalIPAddressStringOfInterfaceOfRouteTo(const QString& host);
};

// The local address, in network byte order, of the route to `host` (a zero-terminated
// dotted quad); 0 on failure.
QKFOUNDATION_EXPORT std::uint32_t getLocalIPAddressOfInterfaceOfRouteTo(const char* host);
