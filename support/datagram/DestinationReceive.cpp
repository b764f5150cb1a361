#include "support/datagram/DestinationReceive.h"

#include <sys/socket.h>

#include <cstring>

namespace korvane::support {

bool askForDestination(int fd)
{
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
}

std::optional<ReceivedDatagram> receiveWithDestination(int fd, std::span<std::uint8_t> buffer, int flags)
{
    ReceivedDatagram received;
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &received.from;
    message.msg_namelen = sizeof received.from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(fd, &message, flags);
    if (length < 0)
        return std::nullopt;
    received.length = static_cast<std::size_t>(length);
    received.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            received.to = info.ipi_addr;
            received.interfaceIndex = info.ipi_ifindex;
        }
    }
    return received;
}

} // namespace korvane::support
