#pragma once

#include "platform/MacAddress.h"

#include <cstdint>
#include <optional>

struct nlmsghdr;

namespace korvane::platform {

// One IPv4 neighbour as an RTM_NEWNEIGH or RTM_DELNEIGH message tells it.
struct NeighbourMessage {
    int interfaceIndex = 0;
    std::uint32_t address = 0; // network order
    // Nothing when the entry went away, or holds no usable address: still
    // being resolved (INCOMPLETE), given up (FAILED), or not Ethernet.
    std::optional<MacAddress> linkAddress;
};

// Nothing for a message that is no IPv4 neighbour or is cut short.
std::optional<NeighbourMessage> parseNeighbourMessage(const nlmsghdr& header);

} // namespace korvane::platform
