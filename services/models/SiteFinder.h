#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvane::platform {
class NeighbourTable;
class NetworkInformation;
class RouteLookup;
} // namespace korvane::platform

namespace KeServices::Models {

// Tells which site a link is on: its first IPv4 subnet, and the MAC address
// of the gateway of its default route from the neighbour table. No packet of
// its own and no privilege.
class SiteFinder {
public:
    SiteFinder(std::shared_ptr<korvane::platform::NetworkInformation> network,
               std::shared_ptr<korvane::platform::RouteLookup> routes,
               std::shared_ptr<korvane::platform::NeighbourTable> neighbours);

    // Nothing when the link has no IPv4 subnet, or while the host has no
    // neighbour entry for its gateway: a site without the gateway would be
    // another site. Asks the kernel: on the pool, never on the UI thread.
    std::optional<korvane::platform::SiteKey> siteOf(const QString& interfaceName) const;

private:
    std::shared_ptr<korvane::platform::NetworkInformation> network_;
    std::shared_ptr<korvane::platform::RouteLookup> routes_;
    std::shared_ptr<korvane::platform::NeighbourTable> neighbours_;
};

} // namespace KeServices::Models
