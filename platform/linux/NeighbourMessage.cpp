#include "platform/linux/NeighbourMessage.h"

#include "platform/linux/Netlink.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>

namespace korvane::platform {

namespace {

// The kernel's NUD_VALID (include/net/neighbour.h, not in the UAPI headers):
// the states whose link-layer address may be used.
constexpr unsigned RESOLVED_STATES = NUD_PERMANENT | NUD_NOARP | NUD_REACHABLE | NUD_PROBE | NUD_STALE | NUD_DELAY;

} // namespace

std::optional<NeighbourMessage> parseNeighbourMessage(const nlmsghdr& header)
{
    if (header.nlmsg_type != RTM_NEWNEIGH && header.nlmsg_type != RTM_DELNEIGH)
        return std::nullopt;
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return std::nullopt;
    const auto* message = static_cast<const ndmsg*>(NLMSG_DATA(&header));
    if (message->ndm_family != AF_INET)
        return std::nullopt;
    NeighbourMessage entry;
    entry.interfaceIndex = message->ndm_ifindex;
    bool haveAddress = false;
    std::optional<MacAddress> linkAddress;
    const int length = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    const auto* first = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) + NLMSG_ALIGN(sizeof(ndmsg)));
    forEachAttribute(first, length, [&](const rtattr& attribute) {
        if (attribute.rta_type == NDA_DST) {
            haveAddress = readAttribute(attribute, entry.address);
        } else if (attribute.rta_type == NDA_LLADDR && RTA_PAYLOAD(&attribute) == 6) {
            MacAddress mac;
            const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(&attribute));
            std::copy(bytes, bytes + 6, mac.octets.begin());
            linkAddress = mac;
        }
    });
    if (!haveAddress)
        return std::nullopt;
    // The kernel keeps the last address of an entry that failed; it is no longer the neighbour's.
    const bool valid = (message->ndm_state & RESOLVED_STATES) != 0;
    if (header.nlmsg_type == RTM_NEWNEIGH && valid)
        entry.linkAddress = linkAddress;
    return entry;
}

} // namespace korvane::platform
