#include "services/models/DeviceFactsReader.h"

#include "platform/NeighbourTable.h"
#include "platform/NetworkInformation.h"

namespace KeServices::Models {

DeviceFactsReader::DeviceFactsReader(std::shared_ptr<korvane::platform::NetworkInformation> network,
                                     std::shared_ptr<korvane::platform::NeighbourTable> neighbours,
                                     std::shared_ptr<KeLibs::VendorLookup> vendors)
    : network_(std::move(network)), neighbours_(std::move(neighbours)), vendors_(std::move(vendors))
{
}

DeviceFacts DeviceFactsReader::read(const QString& address, const QString& interfaceName) const
{
    DeviceFacts facts;
    facts.interface = interfaceName;
    const auto snapshot = network_->GetSnapshot();
    const korvane::platform::NetworkInterface* link = nullptr;
    for (const auto& candidate : snapshot->interfaces) {
        if (!interfaceName.isEmpty() && candidate.name == interfaceName) {
            link = &candidate;
            break;
        }
    }
    if (!link)
        return facts;
    facts.subnet = subnetPlace(address, *link);
    facts.mac = neighbours_->LinkAddressOf(address, link->index);
    if (facts.mac)
        facts.vendor = vendors_->vendorOf(*facts.mac);
    return facts;
}

} // namespace KeServices::Models
