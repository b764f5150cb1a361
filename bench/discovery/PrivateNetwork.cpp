#include "bench/discovery/PrivateNetwork.h"

#include "platform/linux/UniqueFd.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvane::bench {

namespace {

std::string failure(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

sockaddr_in ipv4(const char* text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

void setAddress(sockaddr& target, const char* text)
{
    const sockaddr_in address = ipv4(text);
    std::memcpy(&target, &address, sizeof address);
}

} // namespace

std::string enterPrivateNetwork(int extraAddresses)
{
    if (::unshare(CLONE_NEWNET) != 0)
        return failure("unshare(CLONE_NEWNET), which needs root");

    const platform::UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (control.get() < 0)
        return failure("socket");

    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control.get(), SIOCGIFFLAGS, &lo) != 0)
        return failure("SIOCGIFFLAGS lo");
    lo.ifr_flags |= IFF_UP;
    if (::ioctl(control.get(), SIOCSIFFLAGS, &lo) != 0)
        return failure("SIOCSIFFLAGS lo up");

    for (int i = 1; i <= extraAddresses; ++i) {
        ifreq alias{};
        std::snprintf(alias.ifr_name, IFNAMSIZ, "lo:%d", i);
        const std::string text = "10.77.0." + std::to_string(i);
        setAddress(alias.ifr_addr, text.c_str());
        if (::ioctl(control.get(), SIOCSIFADDR, &alias) != 0)
            return failure("SIOCSIFADDR");
        setAddress(alias.ifr_netmask, "255.255.255.255");
        if (::ioctl(control.get(), SIOCSIFNETMASK, &alias) != 0)
            return failure("SIOCSIFNETMASK");
    }

    rtentry route{};
    setAddress(route.rt_dst, "0.0.0.0");
    setAddress(route.rt_genmask, "0.0.0.0");
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    if (::ioctl(control.get(), SIOCADDRT, &route) != 0)
        return failure("SIOCADDRT default dev lo");
    return {};
}

} // namespace korvane::bench
