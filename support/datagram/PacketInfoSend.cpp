#include "support/datagram/PacketInfoSend.h"

#include <sys/socket.h>

#include <cstring>

namespace korvane::support {

ssize_t sendWithPacketInfo(int fd, std::span<const std::uint8_t> datagram, const sockaddr_in& to, int interfaceIndex,
                           std::optional<in_addr> source)
{
    iovec io{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (interfaceIndex != 0 || source) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interfaceIndex;
        if (source)
            info.ipi_spec_dst = *source;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return ::sendmsg(fd, &message, 0);
}

} // namespace korvane::support
