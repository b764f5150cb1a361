#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace korvane::platform {
struct NetworkInterface;
}

namespace KeServices::Models {

// Whether a device lies in one of the IPv4 subnets of the link it answered
// on. One outside them answers a broadcast, but the host has no route to it,
// so its console cannot be opened until one is added.
struct Ipv4Subnet {
    quint32 network = 0; // host order
    int prefixLength = 0;

    friend bool operator==(const Ipv4Subnet&, const Ipv4Subnet&) = default;
};

struct SubnetPlace {
    bool local = true;
    std::vector<Ipv4Subnet> subnets; // the link's own, each once, in the kernel's order

    // "10.77.0.0/24", several joined by ", ". Made only when shown: the place
    // is found for every reply.
    QString subnetsText() const;

    friend bool operator==(const SubnetPlace&, const SubnetPlace&) = default;
};

// Nothing when the address is no IPv4 address or the link's prefixes are unknown.
std::optional<SubnetPlace> subnetPlace(const QString& address, const korvane::platform::NetworkInterface& link);

// «Thiết bị ở ngoài mạng con của máy (IFACE: SUBNET). Để mở trang quản trị, thêm tạm một đường đi:»
QString foreignSubnetNote(const QString& interfaceName, const SubnetPlace& place);
// The commands that add and remove a route to the device alone.
QString routeAddCommand(const QString& address, const QString& interfaceName);
QString routeRemoveCommand(const QString& address, const QString& interfaceName);

} // namespace KeServices::Models
