#pragma once

#include "platform/MacAddress.h"

#include <QString>

#include <chrono>
#include <optional>

namespace korvane::platform {

// Makes the host learn a gateway's link-layer address when its neighbour
// table holds none it can use: an idle gateway's entry ages out, and korvane
// itself sends the gateway nothing.
class GatewayResolver {
public:
    virtual ~GatewayResolver() = default;

    // Sends the dotted-decimal IPv4 `gateway` one datagram out of the
    // interface with this index, which makes the kernel ask who holds it,
    // and waits for the answer up to `limit`: the gateway's link-layer
    // address, or nothing when it did not answer in time. Blocks: on the
    // pool, never on the UI thread. Safe from any thread.
    virtual std::optional<MacAddress> Resolve(const QString& gateway, int interfaceIndex,
                                              std::chrono::milliseconds limit) = 0;
};

} // namespace korvane::platform
