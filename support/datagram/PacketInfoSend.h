#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

namespace korvane::support {

// One datagram to `to`, leaving out of the interface with index
// `interfaceIndex` (0: wherever the routes say) from the address `source`
// (nothing: the interface's own). With neither it is a plain sendmsg; with
// either an IP_PKTINFO says so, which needs no route and no privilege, so a
// limited broadcast leaves on the link asked for. Returns what sendmsg does.
ssize_t sendWithPacketInfo(int fd, std::span<const std::uint8_t> datagram, const sockaddr_in& to, int interfaceIndex,
                           std::optional<in_addr> source = std::nullopt);

} // namespace korvane::support
