#include "platform/NetworkInformation.h"

#include <algorithm>

namespace korvane::platform {

bool carriesBroadcast(const NetworkInterface& networkInterface)
{
    return networkInterface.up && networkInterface.running && networkInterface.broadcast && !networkInterface.loopback
        && !networkInterface.addresses.empty();
}

// Read without allocating: it runs for every address of a link, per reply.
std::optional<std::uint32_t> ipv4Number(const QString& text)
{
    std::uint32_t number = 0;
    int parts = 0;
    qsizetype at = 0;
    const qsizetype size = text.size();
    for (;;) {
        unsigned value = 0;
        int digits = 0;
        for (; at < size && text[at] >= u'0' && text[at] <= u'9'; ++at) {
            if (++digits > 3)
                return std::nullopt;
            value = value * 10 + unsigned(text[at].unicode() - u'0');
        }
        if (digits == 0 || value > 255 || ++parts > 4)
            return std::nullopt;
        number = number << 8 | value;
        if (at == size)
            break;
        if (text[at] != u'.')
            return std::nullopt;
        ++at;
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
