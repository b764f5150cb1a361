#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <system_error>

namespace korvane::platform {

std::system_error systemError(int error, const char* what);

// A routing netlink socket bound to these multicast groups (0: none).
// Throws std::system_error.
int openNetlink(unsigned groups, int flags);

// Each whole message of what one receive gave.
template <class Visit>
void forEachMessage(const void* data, int length, Visit visit)
{
    for (const auto* header = static_cast<const nlmsghdr*>(data); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length))
        visit(*header);
}

template <class Visit>
void forEachAttribute(const rtattr* first, int length, Visit visit)
{
    for (const rtattr* attribute = first; RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
        visit(*attribute);
}

template <class T>
bool readAttribute(const rtattr& attribute, T& value)
{
    if (RTA_PAYLOAD(&attribute) < sizeof(T))
        return false;
    std::memcpy(&value, RTA_DATA(&attribute), sizeof(T));
    return true;
}

} // namespace korvane::platform
