#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane::support {

// One datagram read by receiveWithDestination.
struct ReceivedDatagram {
    std::size_t length = 0;
    sockaddr_in from{};
    // The address it was sent to (a broadcast, or one of this host's), when
    // the kernel told it.
    std::optional<in_addr> to;
    int interfaceIndex = 0; // where it arrived; 0 when the kernel did not say
    // More arrived than the buffer holds; with MSG_TRUNC `length` is the whole.
    bool truncated = false;
};

// Asks the kernel to hand each datagram's destination address to
// receiveWithDestination. False (errno set) when the socket refuses.
bool askForDestination(int fd);

// One datagram into buffer, with its sender and destination. Nothing when
// recvmsg fails: errno says why (EAGAIN, EINTR, ...).
std::optional<ReceivedDatagram> receiveWithDestination(int fd, std::span<std::uint8_t> buffer, int flags = 0);

} // namespace korvane::support
