#pragma once

#include "platform/GatewayResolver.h"

#include <memory>

namespace korvane::platform {

class NeighbourTable;

// Starts the kernel's resolution with an empty UDP datagram to the gateway's
// discard port, sent out of the link asked (IP_PKTINFO, no privilege), and
// reads the answer from the neighbour table each time the kernel tells of a
// neighbour change. Works in the network namespace of the calling thread.
class LinuxGatewayResolver final : public GatewayResolver {
public:
    explicit LinuxGatewayResolver(std::shared_ptr<NeighbourTable> neighbours);

    std::optional<MacAddress> Resolve(const QString& gateway, int interfaceIndex,
                                      std::chrono::milliseconds limit) override;

private:
    std::shared_ptr<NeighbourTable> neighbours_;
};

} // namespace korvane::platform
