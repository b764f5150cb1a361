#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace korvane::platform {

enum class NetworkConnectivityLevel { None = 0, LocalAccess = 1, ConstrainedInternetAccess = 2, InternetAccess = 3 };

struct HostName {
    QString DisplayName;
    // Whether the name is an IP address rather than a host name.
    bool HasIPInformation = false;
};

// The host's own view of its network.
class NetworkInformation {
public:
    virtual ~NetworkInformation() = default;

    // Connectivity of the internet connection profile, or nothing when there is no such profile.
    virtual std::optional<NetworkConnectivityLevel> GetInternetConnectionProfileLevel() = 0;

    // The host's names in a fixed order: its host name, then every interface address.
    virtual std::vector<HostName> GetHostNames() = 0;
};

} // namespace korvane::platform
