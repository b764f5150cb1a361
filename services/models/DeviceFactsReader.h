#pragma once

#include "services/models/DeviceFacts.h"

#include <memory>

namespace korvane::platform {
class NeighbourTable;
class NetworkInformation;
} // namespace korvane::platform

namespace KeServices::Models {

// Gathers a device's facts the moment its answer is handled: the MAC address
// from the neighbour table, its maker from the registry, its place against
// the subnets of the link it answered on. No packet of its own.
class DeviceFactsReader {
public:
    DeviceFactsReader(std::shared_ptr<korvane::platform::NetworkInformation> network,
                      std::shared_ptr<korvane::platform::NeighbourTable> neighbours,
                      std::shared_ptr<KeLibs::VendorLookup> vendors);

    // Safe from any thread and cheap enough per answer, but the first answer
    // with a MAC address reads the makers' registry: never on the UI thread.
    DeviceFacts read(const QString& address, const QString& interfaceName) const;

private:
    std::shared_ptr<korvane::platform::NetworkInformation> network_;
    std::shared_ptr<korvane::platform::NeighbourTable> neighbours_;
    std::shared_ptr<KeLibs::VendorLookup> vendors_;
};

} // namespace KeServices::Models
