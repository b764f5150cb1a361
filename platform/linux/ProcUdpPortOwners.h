#pragma once

#include "platform/PortInUseError.h"

#include <string>

namespace korvane::platform {

// Finds a UDP port's holder the way `ss -p` does: the socket's inode from the
// calling thread's network namespace (/proc/thread-self/net/udp and udp6),
// then the process with a descriptor on that socket (/proc/PID/fd). Processes
// whose descriptors this user may not read are passed over.
class ProcUdpPortOwners final : public UdpPortOwners {
public:
    // `procRoot` is where proc is mounted; tests point it elsewhere.
    explicit ProcUdpPortOwners(std::string procRoot = "/proc");

    std::optional<PortOwner> FindUdpPortOwner(std::uint16_t port) override;

private:
    std::string procRoot_;
};

} // namespace korvane::platform
