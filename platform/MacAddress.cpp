#include "platform/MacAddress.h"

namespace korvane::platform {

QString MacAddress::text() const
{
    QString text;
    text.reserve(17);
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(':');
        text += QStringLiteral("%1").arg(octets[i], 2, 16, QLatin1Char('0'));
    }
    return text;
}

std::uint64_t MacAddress::value() const
{
    std::uint64_t value = 0;
    for (std::uint8_t octet : octets)
        value = (value << 8) | octet;
    return value;
}

} // namespace korvane::platform
