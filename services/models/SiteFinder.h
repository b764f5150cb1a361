#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

#include <chrono>
#include <memory>
#include <variant>

namespace korvane::platform {
class GatewayResolver;
class NeighbourTable;
class NetworkInformation;
struct NetworkInterface;
class RouteLookup;
} // namespace korvane::platform

namespace KeServices::Models {

// No such link, or one without an IPv4 subnet: on no site.
struct NoSite {
    friend bool operator==(const NoSite&, const NoSite&) = default;
};
// The link's default gateway did not answer: a site without it would be
// another site, so there is none until it does.
struct SilentGateway {
    QString address; // dotted decimal
    friend bool operator==(const SilentGateway&, const SilentGateway&) = default;
};
// A site; its gateway is nothing on a link without a default route, where
// the subnet alone is the site.
using SiteOutcome = std::variant<NoSite, korvane::platform::SiteKey, SilentGateway>;

// Tells which site a link is on: its first IPv4 subnet, and the MAC address
// of the gateway of its default route. The neighbour table gives it; when
// its entry is missing or unresolved (an idle gateway's ages out), the
// gateway is made to answer.
class SiteFinder {
public:
    // How long a gateway is given to answer.
    static constexpr std::chrono::milliseconds GATEWAY_WAIT{1000};

    SiteFinder(std::shared_ptr<korvane::platform::NetworkInformation> network,
               std::shared_ptr<korvane::platform::RouteLookup> routes,
               std::shared_ptr<korvane::platform::NeighbourTable> neighbours,
               std::shared_ptr<korvane::platform::GatewayResolver> gateways);

    // Asks the kernel and may wait for the gateway up to GATEWAY_WAIT: on
    // the pool, never on the UI thread.
    SiteOutcome siteOf(const QString& interfaceName) const;
    // The site of the links a ping goes out on, for a search nobody answered:
    // that of the link holding the default route, else of the first one with
    // an IPv4 subnet; NoSite without such a link.
    SiteOutcome siteOfHost() const;

private:
    SiteOutcome siteOn(const korvane::platform::NetworkInterface& link) const;

    std::shared_ptr<korvane::platform::NetworkInformation> network_;
    std::shared_ptr<korvane::platform::RouteLookup> routes_;
    std::shared_ptr<korvane::platform::NeighbourTable> neighbours_;
    std::shared_ptr<korvane::platform::GatewayResolver> gateways_;
};

} // namespace KeServices::Models
