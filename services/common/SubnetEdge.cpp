#include "services/common/SubnetEdge.h"

#include <QList>
#include <QStringView>

namespace KeServices::Common {

std::optional<std::uint32_t> ipv4Number(const QString& text)
{
    std::uint32_t number = 0;
    int parts = 0;
    for (const QStringView part : QStringView(text).split(u'.')) {
        if (++parts > 4 || part.isEmpty() || part.size() > 3)
            return std::nullopt;
        unsigned value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + unsigned(c.unicode() - u'0');
        }
        if (value > 255)
            return std::nullopt;
        number = number << 8 | value;
    }
    if (parts != 4)
        return std::nullopt;
    return number;
}

SubnetEdge subnetEdge(std::uint32_t address, std::uint32_t interfaceAddress, int prefixLength)
{
    if (prefixLength < 0 || prefixLength > 30)
        return SubnetEdge::None;
    const std::uint32_t mask = prefixLength == 0 ? 0 : ~std::uint32_t(0) << (32 - prefixLength);
    if ((address & mask) != (interfaceAddress & mask))
        return SubnetEdge::None;
    if ((address & ~mask) == 0)
        return SubnetEdge::Network;
    if ((address & ~mask) == ~mask)
        return SubnetEdge::Broadcast;
    return SubnetEdge::None;
}

} // namespace KeServices::Common
