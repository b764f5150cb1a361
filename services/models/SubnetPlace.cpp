#include "services/models/SubnetPlace.h"

#include "platform/NetworkInformation.h"

#include <algorithm>

namespace KeServices::Models {

namespace {

void appendSubnet(QString& text, quint32 network, int prefixLength)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += QString::number((network >> shift) & 0xFF);
        text += shift > 0 ? QLatin1Char('.') : QLatin1Char('/');
    }
    text += QString::number(prefixLength);
}

} // namespace

std::optional<SubnetPlace> subnetPlace(const QString& address, const korvane::platform::NetworkInterface& link)
{
    const auto device = korvane::platform::ipv4Number(address);
    if (!device)
        return std::nullopt;
    SubnetPlace place;
    place.local = false;
    const std::size_t known = std::min(link.addresses.size(), link.prefixLengths.size());
    for (std::size_t i = 0; i < known; ++i) {
        const auto own = korvane::platform::ipv4Number(link.addresses[i]);
        if (!own)
            continue;
        const quint32 subnetMask = korvane::platform::subnetMask(link.prefixLengths[i]);
        const Ipv4Subnet subnet{*own & subnetMask, link.prefixLengths[i]};
        if ((*device & subnetMask) == subnet.network)
            place.local = true;
        // A link has an address or two: a linear look for one said already is cheapest.
        if (std::find(place.subnets.begin(), place.subnets.end(), subnet) == place.subnets.end())
            place.subnets.push_back(subnet);
    }
    if (place.subnets.empty())
        return std::nullopt;
    return place;
}

QString SubnetPlace::subnetsText() const
{
    QString text;
    for (const Ipv4Subnet& subnet : subnets) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        appendSubnet(text, subnet.network, subnet.prefixLength);
    }
    return text;
}

QString foreignSubnetNote(const QString& interfaceName, const SubnetPlace& place)
{
    return QStringLiteral("Thiết bị ở ngoài mạng con của máy (%1: %2). Để mở trang quản trị, thêm tạm một đường đi:")
        .arg(interfaceName, place.subnetsText());
}

QString routeAddCommand(const QString& address, const QString& interfaceName)
{
    return QStringLiteral("sudo ip route add %1/32 dev %2").arg(address, interfaceName);
}

QString routeRemoveCommand(const QString& address, const QString& interfaceName)
{
    return QStringLiteral("sudo ip route del %1/32 dev %2").arg(address, interfaceName);
}

} // namespace KeServices::Models
