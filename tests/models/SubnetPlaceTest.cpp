#include "services/models/SubnetPlace.h"

#include "platform/NetworkInformation.h"

#include <gtest/gtest.h>

using KeServices::Models::SubnetPlace;
using KeServices::Models::subnetPlace;
using korvane::platform::NetworkInterface;

namespace {

NetworkInterface link(std::vector<QString> addresses, std::vector<int> prefixes)
{
    NetworkInterface entry;
    entry.index = 2;
    entry.name = QStringLiteral("eth0");
    entry.addresses = std::move(addresses);
    entry.prefixLengths = std::move(prefixes);
    return entry;
}

TEST(SubnetPlaceTest, ADeviceIsLocalWhenOneOfTheLinksSubnetsHoldsIt)
{
    struct Case {
        const char* address;
        NetworkInterface link;
        std::optional<std::pair<bool, const char*>> place; // local, and the link's subnets
        const char* reason;
    };
    const char* one = "10.77.0.0/24";
    const Case cases[] = {
        {"10.77.0.50", link({"10.77.0.1"}, {24}), std::pair(true, one), "same /24"},
        {"192.168.1.100", link({"10.77.0.1"}, {24}), std::pair(false, one), "a factory address on the cable"},
        {"10.77.1.50", link({"10.77.0.1"}, {24}), std::pair(false, one), "next /24"},
        {"10.77.1.50", link({"10.77.0.1"}, {23}), std::pair(true, "10.77.0.0/23"), "a /23 holds it"},
        {"192.168.1.100", link({"10.77.0.1", "192.168.1.2"}, {24, 24}),
         std::pair(true, "10.77.0.0/24, 192.168.1.0/24"), "the second address's subnet"},
        {"10.77.0.9", link({"10.77.0.1", "10.77.0.2"}, {24, 24}), std::pair(true, one), "one subnet said once"},
        {"10.0.0.2", link({"10.0.0.1"}, {32}), std::pair(false, "10.0.0.1/32"), "a /32 holds none"},
        {"203.0.113.9", link({"10.0.0.1"}, {0}), std::pair(true, "0.0.0.0/0"), "a /0 holds all"},
        {"10.77.0.50", link({"10.77.0.1"}, {}), std::nullopt, "prefixes unknown"},
        {"10.77.0.50", link({}, {}), std::nullopt, "no IPv4 address on the link"},
        {"10.77.0.256", link({"10.77.0.1"}, {24}), std::nullopt, "no IPv4 address"},
        {"fe80::1", link({"10.77.0.1"}, {24}), std::nullopt, "IPv6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto place = subnetPlace(QString::fromLatin1(c.address), c.link);
        ASSERT_EQ(place.has_value(), c.place.has_value());
        if (!place)
            continue;
        EXPECT_EQ(place->local, c.place->first);
        EXPECT_EQ(place->subnetsText(), QString::fromLatin1(c.place->second));
    }
}

TEST(SubnetPlaceTest, TheNoteAndTheCommandsNameTheLinkAndTheDevice)
{
    const SubnetPlace place{false, {{0x0A4D0000, 24}}};
    EXPECT_EQ(KeServices::Models::foreignSubnetNote(QStringLiteral("eth1"), place),
              QStringLiteral("Thiết bị ở ngoài mạng con của máy (eth1: 10.77.0.0/24). Để mở trang quản trị, thêm "
                             "tạm một đường đi:"));
    EXPECT_EQ(KeServices::Models::routeAddCommand(QStringLiteral("192.168.1.100"), QStringLiteral("eth1")),
              QStringLiteral("sudo ip route add 192.168.1.100/32 dev eth1"));
    EXPECT_EQ(KeServices::Models::routeRemoveCommand(QStringLiteral("192.168.1.100"), QStringLiteral("eth1")),
              QStringLiteral("sudo ip route del 192.168.1.100/32 dev eth1"));
}

} // namespace
