#pragma once

#include "platform/NetworkInformation.h"

namespace korvane::bench {

// The host's names listed afresh by getifaddrs() on every call, to weigh
// against the netlink-backed cache. Its profile is always LocalAccess.
class GetifaddrsNetworkInformation final : public platform::NetworkInformation {
public:
    std::optional<platform::NetworkConnectivityLevel> GetInternetConnectionProfileLevel() override;
    std::vector<platform::HostName> GetHostNames() override;
};

} // namespace korvane::bench
