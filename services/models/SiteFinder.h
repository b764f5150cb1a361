#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvane::platform {
class NeighbourTable;
class NetworkInformation;
struct NetworkInterface;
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
    // The site of the links a ping goes out on, for a search nobody answered:
    // that of the link holding the default route, else of the first one with
    // an IPv4 subnet. Nothing as siteOf() says, or without such a link.
    std::optional<korvane::platform::SiteKey> siteOfHost() const;

private:
    std::optional<korvane::platform::SiteKey> siteOn(const korvane::platform::NetworkInterface& link) const;

    std::shared_ptr<korvane::platform::NetworkInformation> network_;
    std::shared_ptr<korvane::platform::RouteLookup> routes_;
    std::shared_ptr<korvane::platform::NeighbourTable> neighbours_;
};

} // namespace KeServices::Models
