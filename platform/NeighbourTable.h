#pragma once

#include "platform/MacAddress.h"

#include <QString>

#include <optional>

namespace korvane::platform {

// The host's table of IPv4 neighbours (the kernel's ARP cache): who holds an
// address on a link, as the host learnt it from traffic. Asking sends nothing.
class NeighbourTable {
public:
    virtual ~NeighbourTable() = default;

    // The link-layer address of the neighbour with this dotted-decimal IPv4
    // address on the interface with this index, or nothing when the host has
    // none for it (no entry, or one still being resolved or failed). Safe from
    // any thread and cheap enough to ask once per datagram.
    virtual std::optional<MacAddress> LinkAddressOf(const QString& address, int interfaceIndex) = 0;
};

} // namespace korvane::platform
