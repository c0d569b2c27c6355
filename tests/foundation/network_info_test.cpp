/*
 * Compares the local address reported for a route with the one the kernel itself picks.
 * sourceAddressTowards gets that second answer through a connected datagram socket, so the routing
 * tests carry no address of the machine they run on, and both sides are std::nullopt where no
 * route exists. Loopback and missing-host cases have fixed expectations and also cover the numeric
 * form, which returns network byte order and 0 for no host.
 */
#include "foundation/NetworkInfo.h"

#include <QString>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The source address the kernel picks for a datagram to `host`: an independent view of
// the same routing decision. std::nullopt when there is no route.
std::optional<QString> sourceAddressTowards(const char* host)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9);
    ::inet_pton(AF_INET, host, &remote.sin_addr);
    std::optional<QString> result;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Connecting a datagram socket sends no packet: it makes the kernel choose a route and bind a
    // local address, which getsockname then reads. A failure of either call leaves the result
    // empty.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        result = QString::fromLatin1(text);
    }
    ::close(fd);
    return result;
}

TEST(NetworkInfo, LoopbackRoutesFromLoopback)
{
    EXPECT_EQ(NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo("127.0.0.1"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo("127.0.0.9"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(getLocalIPAddressOfInterfaceOfRouteTo("127.0.0.1"), htonl(INADDR_LOOPBACK));
}

TEST(NetworkInfo, NoHostGivesNothing)
{
    EXPECT_EQ(getLocalIPAddressOfInterfaceOfRouteTo(nullptr), 0u);
    EXPECT_FALSE(NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo(QString()));
}

// A name is not resolved: it stands for the default route, as 0.0.0.0 does.
TEST(NetworkInfo, NamesAskForTheDefaultRoute)
{
    const std::optional<QString> expected = sourceAddressTowards("198.51.100.1");
    EXPECT_EQ(NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo("example.com"), expected);
    EXPECT_EQ(NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo("0.0.0.0"), expected);
}

TEST(NetworkInfo, AddressesFollowTheKernelsChoice)
{
    for (const char* host : {"198.51.100.1", "192.0.2.1", "10.255.255.1"})
        EXPECT_EQ(NetworkInfo::getLocalIPAddressStringOfInterfaceOfRouteTo(host), sourceAddressTowards(host)) << host;
}

} // namespace
