#include "bench/discovery/GetifaddrsNetworkInformation.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>

namespace korvane::bench {

using platform::HostName;
using platform::NetworkConnectivityLevel;

std::optional<NetworkConnectivityLevel> GetifaddrsNetworkInformation::GetInternetConnectionProfileLevel()
{
    return NetworkConnectivityLevel::LocalAccess;
}

std::vector<HostName> GetifaddrsNetworkInformation::GetHostNames()
{
    std::vector<HostName> names;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        names.push_back({QString::fromUtf8(host), false});

    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            names.push_back({QString::fromLatin1(text), true});
    }
    ::freeifaddrs(list);
    return names;
}

std::shared_ptr<const platform::NetworkSnapshot> GetifaddrsNetworkInformation::GetSnapshot()
{
    auto snapshot = std::make_shared<platform::NetworkSnapshot>();
    snapshot->level = GetInternetConnectionProfileLevel();
    snapshot->addressNames = GetHostNames();
    return snapshot;
}

void GetifaddrsNetworkInformation::SetAddressAdded(InterfaceHandler) {}

} // namespace korvane::bench
