#include "platform/linux/LinuxGatewayResolver.h"

#include "platform/Log.h"
#include "platform/NeighbourTable.h"
#include "platform/linux/UniqueFd.h"
#include "support/datagram/PacketInfoSend.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace korvane::platform {

namespace {

constexpr std::uint16_t DISCARD_PORT = 9;
// Looks at the table this often even without a notification: one lost to a
// full socket buffer costs this much, not the whole wait.
constexpr std::chrono::milliseconds LOOK_AGAIN{100};

// Subscribed before the datagram goes, so that no answer comes unseen.
UniqueFd neighbourNotifications()
{
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (fd.get() < 0) {
        qCWarning(lcDiscovery, "no neighbour notifications (%s): the gateway's entry is looked at every %lld ms",
                  std::strerror(errno), static_cast<long long>(LOOK_AGAIN.count()));
        return fd;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_NEIGH;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        qCWarning(lcDiscovery, "no neighbour notifications (%s): the gateway's entry is looked at every %lld ms",
                  std::strerror(errno), static_cast<long long>(LOOK_AGAIN.count()));
        return UniqueFd();
    }
    return fd;
}

// What the notifications say is read from the table: only their arrival matters.
void discard(int fd)
{
    std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        // ENOBUFS: some were lost; the table is read all the same.
        if (got <= 0 && !(got < 0 && (errno == ENOBUFS || errno == EINTR)))
            return;
    }
}

bool sendEmptyDatagram(in_addr gateway, int interfaceIndex)
{
    const UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        qCWarning(lcDiscovery, "no socket to reach the gateway: %s", std::strerror(errno));
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(DISCARD_PORT);
    to.sin_addr = gateway;
    // Out of the link asked, whatever the routes say.
    if (support::sendWithPacketInfo(fd.get(), {}, to, interfaceIndex) < 0) {
        qCWarning(lcDiscovery, "could not send to the gateway on interface %d: %s", interfaceIndex,
                  std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

LinuxGatewayResolver::LinuxGatewayResolver(std::shared_ptr<NeighbourTable> neighbours)
    : neighbours_(std::move(neighbours))
{
}

std::optional<MacAddress> LinuxGatewayResolver::Resolve(const QString& gateway, int interfaceIndex,
                                                        std::chrono::milliseconds limit)
{
    in_addr address{};
    if (::inet_pton(AF_INET, gateway.toLatin1().constData(), &address) != 1)
        return std::nullopt;
    const UniqueFd notifications = neighbourNotifications();
    // The entry may have come since the caller looked.
    if (auto found = neighbours_->LinkAddressOf(gateway, interfaceIndex))
        return found;
    if (!sendEmptyDatagram(address, interfaceIndex))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // A negative descriptor is ignored: without notifications this is a plain wait.
        pollfd watched{notifications.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min(left, LOOK_AGAIN).count()));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
            discard(notifications.get());
        if (auto found = neighbours_->LinkAddressOf(gateway, interfaceIndex))
            return found;
    }
    qCInfo(lcDiscovery, "the gateway %s did not answer on interface %d within %lld ms", qUtf8Printable(gateway),
           interfaceIndex, static_cast<long long>(limit.count()));
    return std::nullopt;
}

} // namespace korvane::platform
