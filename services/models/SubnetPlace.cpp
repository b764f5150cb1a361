#include "services/models/SubnetPlace.h"

#include "platform/NetworkInformation.h"

#include <QStringList>

#include <algorithm>

namespace KeServices::Models {

namespace {

QString dotted(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4").arg(value >> 24).arg((value >> 16) & 0xFF).arg((value >> 8) & 0xFF).arg(value & 0xFF);
}

} // namespace

std::optional<SubnetPlace> subnetPlace(const QString& address, const korvane::platform::NetworkInterface& link)
{
    const auto device = korvane::platform::ipv4Number(address);
    if (!device)
        return std::nullopt;
    SubnetPlace place;
    place.local = false;
    QStringList subnets;
    const std::size_t known = std::min(link.addresses.size(), link.prefixLengths.size());
    for (std::size_t i = 0; i < known; ++i) {
        const auto own = korvane::platform::ipv4Number(link.addresses[i]);
        if (!own)
            continue;
        const quint32 mask = korvane::platform::subnetMask(link.prefixLengths[i]);
        const QString subnet = dotted(*own & mask) + QLatin1Char('/')
            + QString::number(link.prefixLengths[i]);
        if (!subnets.contains(subnet))
            subnets += subnet;
        if ((*own & mask) == (*device & mask))
            place.local = true;
    }
    if (subnets.isEmpty())
        return std::nullopt;
    place.subnets = subnets.join(QStringLiteral(", "));
    return place;
}

QString foreignSubnetNote(const QString& interfaceName, const SubnetPlace& place)
{
    return QStringLiteral("Thiết bị ở ngoài mạng con của máy (%1: %2). Để mở trang quản trị, thêm tạm một đường đi:")
        .arg(interfaceName, place.subnets);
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
