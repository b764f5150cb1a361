#include "services/models/SiteFinder.h"

#include "platform/GatewayResolver.h"
#include "platform/Log.h"
#include "platform/NeighbourTable.h"
#include "platform/NetworkInformation.h"
#include "platform/RouteLookup.h"
#include "services/models/SubnetPlace.h"

#include <algorithm>

namespace KeServices::Models {

using korvane::platform::SiteKey;

SiteFinder::SiteFinder(std::shared_ptr<korvane::platform::NetworkInformation> network,
                       std::shared_ptr<korvane::platform::RouteLookup> routes,
                       std::shared_ptr<korvane::platform::NeighbourTable> neighbours,
                       std::shared_ptr<korvane::platform::GatewayResolver> gateways)
    : network_(std::move(network)), routes_(std::move(routes)), neighbours_(std::move(neighbours)),
      gateways_(std::move(gateways))
{
}

SiteOutcome SiteFinder::siteOf(const QString& interfaceName) const
{
    const auto snapshot = network_->GetSnapshot();
    if (!snapshot)
        return NoSite{};
    const auto link = std::find_if(snapshot->interfaces.begin(), snapshot->interfaces.end(),
                                   [&](const auto& each) { return each.name == interfaceName; });
    if (link == snapshot->interfaces.end())
        return NoSite{};
    return siteOn(*link);
}

SiteOutcome SiteFinder::siteOfHost() const
{
    const auto snapshot = network_->GetSnapshot();
    if (!snapshot)
        return NoSite{};
    const korvane::platform::NetworkInterface* first = nullptr;
    for (const auto& link : snapshot->interfaces) {
        if (!korvane::platform::carriesBroadcast(link) || link.prefixLengths.empty())
            continue;
        if (routes_->DefaultGatewayOn(link.index))
            return siteOn(link);
        if (!first)
            first = &link;
    }
    if (!first) {
        qCDebug(lcDiscovery, "no link with an IPv4 subnet: the host is on no site");
        return NoSite{};
    }
    return siteOn(*first);
}

SiteOutcome SiteFinder::siteOn(const korvane::platform::NetworkInterface& link) const
{
    if (link.addresses.empty() || link.prefixLengths.empty())
        return NoSite{};
    const auto address = korvane::platform::ipv4Number(link.addresses.front());
    if (!address)
        return NoSite{};
    const int prefix = link.prefixLengths.front();
    const SubnetPlace place{true, {{*address & korvane::platform::subnetMask(prefix), prefix}}};
    SiteKey site{place.subnetsText(), std::nullopt};
    const auto gateway = routes_->DefaultGatewayOn(link.index);
    if (!gateway)
        return site;
    site.gateway = neighbours_->LinkAddressOf(*gateway, link.index);
    if (!site.gateway) {
        qCDebug(lcDiscovery, "no usable neighbour entry for the gateway %s on %s: asking it",
                qUtf8Printable(*gateway), qUtf8Printable(link.name));
        site.gateway = gateways_->Resolve(*gateway, link.index, GATEWAY_WAIT);
    }
    if (!site.gateway)
        return SilentGateway{*gateway};
    return site;
}

} // namespace KeServices::Models
