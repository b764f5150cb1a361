#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::platform {

enum class NetworkConnectivityLevel { None = 0, LocalAccess = 1, ConstrainedInternetAccess = 2, InternetAccess = 3 };

struct HostName {
    QString DisplayName;
    // Whether the name is an IP address rather than a host name.
    bool HasIPInformation = false;
};

// One network interface of the host, IPv4 side.
struct NetworkInterface {
    int index = 0; // the kernel's interface index
    QString name;  // e.g. "eth0"
    bool up = false;
    bool running = false; // carrier present
    bool broadcast = false;
    bool loopback = false;
    std::vector<QString> addresses; // IPv4, dotted decimal, in the kernel's order
    std::vector<int> prefixLengths; // of each address, in the same order; may be shorter when a source does not say

    friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// Whether a limited broadcast can leave on the interface: up, running,
// broadcast-capable, not loopback, with an IPv4 address.
bool carriesBroadcast(const NetworkInterface& networkInterface);

// An IPv4 address in dotted decimal, the form of `addresses`, as a number in
// host order; nothing for any other text.
std::optional<std::uint32_t> ipv4Number(const QString& text);

// The mask of a prefix length, in host order; 0 to 32, clamped.
std::uint32_t subnetMask(int prefixLength);

// The host's network at one moment. Never changed once published, so readers
// share it without a copy or a lock.
struct NetworkSnapshot {
    // Connectivity of the internet connection profile, or nothing when there is no such profile.
    std::optional<NetworkConnectivityLevel> level;
    // Every interface address as an IP host name, in interface order (no DNS names).
    std::vector<HostName> addressNames;
    std::vector<NetworkInterface> interfaces; // by index
};

// The host's own view of its network.
class NetworkInformation {
public:
    // Raised on a thread of the backend with the interface as it is now.
    using InterfaceHandler = std::function<void(const NetworkInterface& networkInterface)>;

    virtual ~NetworkInformation() = default;

    // Connectivity of the internet connection profile, or nothing when there is no such profile.
    virtual std::optional<NetworkConnectivityLevel> GetInternetConnectionProfileLevel() = 0;

    // The host's names in a fixed order: its host name, then every interface address.
    virtual std::vector<HostName> GetHostNames() = 0;

    // The latest snapshot; cheap enough to ask once per datagram.
    virtual std::shared_ptr<const NetworkSnapshot> GetSnapshot() = 0;

    // Raised when an interface that carries a broadcast has an IPv4 address it
    // did not carry one with before (an address was added, or the link came up
    // with one). Replaces the previous handler; once this returns, the old one
    // is not running and is not called again. Do not call it from the handler.
    virtual void SetAddressAdded(InterfaceHandler handler) = 0;
};

} // namespace korvane::platform
