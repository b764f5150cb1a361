#include "platform/NetworkInformation.h"

#include <gtest/gtest.h>

using korvane::platform::ipv4Number;
using korvane::platform::subnetMask;

namespace {

TEST(Ipv4Number, TakesDottedDecimalOnly)
{
    EXPECT_EQ(ipv4Number(QStringLiteral("10.78.0.255")), 0x0A4E00FFu);
    EXPECT_EQ(ipv4Number(QStringLiteral("255.255.255.255")), 0xFFFFFFFFu);
    for (const char* text : {"", "10.0.0", "10.0.0.1.2", "10.0.0.256", "10.0..1", "10.0.0.-1", "a.b.c.d", "10.0.0.1 ",
                             "0010.0.0.1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ipv4Number(QString::fromLatin1(text)));
    }
}

TEST(SubnetMask, OfEveryPrefixLength)
{
    const struct {
        int prefix;
        std::uint32_t mask;
        const char* reason;
    } cases[] = {
        {0, 0, "the whole space"},
        {1, 0x80000000u, "the shortest prefix"},
        {24, 0xFFFFFF00u, "a /24"},
        {31, 0xFFFFFFFEu, "a point-to-point link"},
        {32, 0xFFFFFFFFu, "one host"},
        {-1, 0, "below the range: none"},
        {33, 0xFFFFFFFFu, "beyond the range: all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(subnetMask(c.prefix), c.mask);
    }
}

} // namespace
