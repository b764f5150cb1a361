#include "platform/MacAddress.h"

#include <QStringList>

#include <cctype>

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

std::optional<MacAddress> MacAddress::fromText(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 6)
        return std::nullopt;
    MacAddress mac;
    for (std::size_t i = 0; i < 6; ++i) {
        const QString& part = parts[qsizetype(i)];
        if (part.size() != 2 || !isxdigit(part[0].unicode()) || !isxdigit(part[1].unicode()))
            return std::nullopt;
        mac.octets[i] = std::uint8_t(part.toUInt(nullptr, 16));
    }
    return mac;
}

MacAddress MacAddress::fromValue(std::uint64_t value)
{
    MacAddress mac;
    for (std::size_t i = 6; i-- > 0;) {
        mac.octets[i] = std::uint8_t(value & 0xff);
        value >>= 8;
    }
    return mac;
}

} // namespace korvane::platform
