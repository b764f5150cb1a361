#pragma once

#include "platform/NetworkInformation.h"

#include <optional>
#include <vector>

namespace korvane::fakes {

// A host whose network view is whatever the test sets. Set it before other
// threads read it.
class FakeNetworkInformation final : public platform::NetworkInformation {
public:
    FakeNetworkInformation() = default;
    FakeNetworkInformation(std::optional<platform::NetworkConnectivityLevel> level,
                           std::vector<platform::HostName> hostNames);

    std::optional<platform::NetworkConnectivityLevel> GetInternetConnectionProfileLevel() override;
    std::vector<platform::HostName> GetHostNames() override;

    // Nothing means there is no internet connection profile.
    std::optional<platform::NetworkConnectivityLevel> level;
    std::vector<platform::HostName> hostNames;
};

} // namespace korvane::fakes
