#include "platform/NetworkInformation.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace korvane::platform {

bool carriesBroadcast(const NetworkInterface& networkInterface)
{
    return networkInterface.up && networkInterface.running && networkInterface.broadcast && !networkInterface.loopback
        && !networkInterface.addresses.empty();
}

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

std::uint32_t subnetMask(int prefixLength)
{
    if (prefixLength <= 0)
        return 0;
    return ~std::uint32_t(0) << (32 - std::min(prefixLength, 32));
}

} // namespace korvane::platform
