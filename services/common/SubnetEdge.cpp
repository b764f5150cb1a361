#include "services/common/SubnetEdge.h"

#include "platform/NetworkInformation.h"

namespace KeServices::Common {

SubnetEdge subnetEdge(std::uint32_t address, std::uint32_t interfaceAddress, int prefixLength)
{
    if (prefixLength < 0 || prefixLength > 30)
        return SubnetEdge::None;
    const std::uint32_t mask = korvane::platform::subnetMask(prefixLength);
    if ((address & mask) != (interfaceAddress & mask))
        return SubnetEdge::None;
    if ((address & ~mask) == 0)
        return SubnetEdge::Network;
    if ((address & ~mask) == ~mask)
        return SubnetEdge::Broadcast;
    return SubnetEdge::None;
}

} // namespace KeServices::Common
