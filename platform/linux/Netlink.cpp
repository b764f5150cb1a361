#include "platform/linux/Netlink.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::platform {

std::system_error systemError(int error, const char* what)
{
    return std::system_error(error, std::generic_category(), what);
}

int openNetlink(unsigned groups, int flags)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | flags, NETLINK_ROUTE);
    if (fd < 0)
        throw systemError(errno, "netlink socket");
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        const int error = errno;
        ::close(fd);
        throw systemError(error, "netlink bind");
    }
    return fd;
}

} // namespace korvane::platform
