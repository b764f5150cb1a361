#pragma once

#include "platform/NetworkInformation.h"

namespace korvane::bench {

// The host's names listed afresh by getifaddrs() on every call (a snapshot
// too), to weigh against the netlink-backed cache. Its profile is always
// LocalAccess; it lists no interfaces and never raises address-added.
class GetifaddrsNetworkInformation final : public platform::NetworkInformation {
public:
    std::optional<platform::NetworkConnectivityLevel> GetInternetConnectionProfileLevel() override;
    std::vector<platform::HostName> GetHostNames() override;
    std::shared_ptr<const platform::NetworkSnapshot> GetSnapshot() override;
    void SetAddressAdded(InterfaceHandler handler) override;
};

} // namespace korvane::bench
