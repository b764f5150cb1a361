#include "app/scan/DropReason.h"

#include "services/formats/ScanFormats.h"

#include <QStringList>

namespace korvane::scan {

using Fate = KeServices::Common::ReceivedDatagram::Fate;

namespace {

constexpr std::size_t HEADER_BYTES = 3;
constexpr std::size_t PAYLOAD_OFFSET = 6;

QString hexBytes(const std::vector<std::uint8_t>& bytes)
{
    QStringList digits;
    for (std::uint8_t byte : bytes)
        digits.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')));
    return digits.join(QLatin1Char(' '));
}

} // namespace

QString dropReason(const KeServices::Common::ReceivedDatagram& datagram)
{
    switch (datagram.fate) {
    case Fate::Reply:
        return {};
    case Fate::OwnAddress:
        return QStringLiteral("own address");
    case Fate::NetworkAddress:
        return QStringLiteral("sent from the network address of its subnet, which no host has");
    case Fate::SubnetBroadcast:
        return QStringLiteral("sent from the broadcast address of its subnet, which no host has");
    case Fate::Unreadable:
        return QStringLiteral("its data could not be read");
    case Fate::WrongMarkerOrVersion:
        if (datagram.size < HEADER_BYTES)
            return QStringLiteral("no valid frame: %1 bytes, too short for a header").arg(datagram.size);
        return QStringLiteral("no valid frame: wrong marker or version (%1)").arg(hexBytes(datagram.head));
    case Fate::LengthBeyondData:
        return QStringLiteral("no valid frame: length field %1 needs %2 bytes, %3 received")
            .arg(datagram.lengthField)
            .arg(PAYLOAD_OFFSET + static_cast<std::size_t>(datagram.lengthField))
            .arg(datagram.size);
    case Fate::NotAReply:
        return QStringLiteral("not a reply: no \"ing:\" prefix: \"%1\"").arg(printable(datagram.text));
    }
    return {};
}

QString datagramOrigin(const QString& sender, const QString& interface)
{
    if (interface.isEmpty())
        return printable(sender);
    return QStringLiteral("%1 on %2").arg(printable(sender), printable(interface));
}

} // namespace korvane::scan
