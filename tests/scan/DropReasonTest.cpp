// The -v line for each way a datagram is dropped.

#include "app/scan/DropReason.h"

#include <gtest/gtest.h>

using namespace korvane::scan;
using KeServices::Common::ReceivedDatagram;
using Fate = ReceivedDatagram::Fate;

namespace {

ReceivedDatagram datagram(Fate fate, std::size_t size = 0, QString text = {}, std::int32_t length = 0,
                          std::vector<std::uint8_t> head = {})
{
    ReceivedDatagram d;
    d.fate = fate;
    d.sender = QStringLiteral("10.1.0.4");
    d.size = size;
    d.text = std::move(text);
    d.lengthField = length;
    d.head = std::move(head);
    return d;
}

TEST(DropReason, OneLineSaysWhatToFix)
{
    const struct {
        ReceivedDatagram datagram;
        QString line;
        const char* reason;
    } cases[] = {
        {datagram(Fate::Reply, 12, QStringLiteral("tamble")), QString(), "a reply is not dropped here"},
        {datagram(Fate::OwnAddress), QStringLiteral("own address"), "this host's own ping"},
        {datagram(Fate::NetworkAddress), QStringLiteral("sent from the network address of its subnet, which no host has"),
         "a spoofed source: the subnet's network address"},
        {datagram(Fate::SubnetBroadcast),
         QStringLiteral("sent from the broadcast address of its subnet, which no host has"),
         "a spoofed source: the subnet's broadcast address"},
        {datagram(Fate::Unreadable), QStringLiteral("its data could not be read"), "unreadable"},
        {datagram(Fate::WrongMarkerOrVersion, 10, {}, 0, {0x79, 0x02, 0x00}),
         QStringLiteral("no valid frame: wrong marker or version (79 02 00)"), "the bytes that are wrong, in hex"},
        {datagram(Fate::WrongMarkerOrVersion, 2, {}, 0, {0x79, 0x01}),
         QStringLiteral("no valid frame: 2 bytes, too short for a header"), "too short to tell"},
        {datagram(Fate::LengthBeyondData, 11, {}, 255),
         QStringLiteral("no valid frame: length field 255 needs 261 bytes, 11 received"),
         "what the header promised against what came"},
        {datagram(Fate::NotAReply, 17, QStringLiteral("pong:tamble")),
         QStringLiteral("not a reply: no \"ing:\" prefix: \"pong:tamble\""), "the payload, printable"},
        {datagram(Fate::NotAReply, 17, QStringLiteral("%1\x1b[2J")),
         QStringLiteral("not a reply: no \"ing:\" prefix: \"%1[2J\""), "no escape reaches the terminal, no %1 expands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(dropReason(c.datagram), c.line);
    }
    EXPECT_EQ(datagramOrigin(QStringLiteral("10.1.0.4"), QStringLiteral("eth1")), QStringLiteral("10.1.0.4 on eth1"));
    EXPECT_EQ(datagramOrigin(QStringLiteral("10.1.0.4"), QString()), QStringLiteral("10.1.0.4"));
}

} // namespace
