#include "tests/fakes/FakeNetworkInformation.h"

#include <utility>

namespace korvane::fakes {

FakeNetworkInformation::FakeNetworkInformation(std::optional<platform::NetworkConnectivityLevel> level,
                                               std::vector<platform::HostName> hostNames)
    : level(level), hostNames(std::move(hostNames))
{
}

std::optional<platform::NetworkConnectivityLevel> FakeNetworkInformation::GetInternetConnectionProfileLevel()
{
    return level;
}

std::vector<platform::HostName> FakeNetworkInformation::GetHostNames()
{
    return hostNames;
}

} // namespace korvane::fakes
