#include "platform/DeviceMatch.h"

#include <gtest/gtest.h>

#include <vector>

using korvane::platform::DeviceMatch;
using korvane::platform::DeviceSighting;
using korvane::platform::KnownDevice;
using korvane::platform::MacAddress;
using korvane::platform::matchDevice;
using Kind = DeviceMatch::Kind;

namespace {

constexpr std::int64_t RUN = 1000; // this run began here; before it is an earlier visit

std::optional<MacAddress> mac(std::uint64_t n)
{
    if (n == 0)
        return std::nullopt;
    return MacAddress::fromValue(n);
}

KnownDevice known(std::uint64_t macValue, const char* address, const char* link, std::int64_t lastSeen)
{
    KnownDevice device;
    device.mac = mac(macValue);
    device.address = QString::fromLatin1(address);
    device.interfaceName = QString::fromLatin1(link);
    device.firstSeen = 1;
    device.lastSeen = lastSeen;
    return device;
}

DeviceSighting sighting(std::uint64_t macValue, const char* address, const char* link)
{
    DeviceSighting s;
    s.mac = mac(macValue);
    s.address = QString::fromLatin1(address);
    s.interfaceName = QString::fromLatin1(link);
    s.seenAt = RUN + 50;
    s.runStartedAt = RUN;
    return s;
}

TEST(MatchDevice, TriesEachRuleInTurn)
{
    const struct {
        const char* reason;
        std::vector<KnownDevice> candidates;
        DeviceSighting sighting;
        DeviceMatch expected;
    } cases[] = {
        {"nothing remembered", {}, sighting(1, "192.0.2.1", "eth0"), {Kind::New, 0}},
        {"the same MAC at the same address", {known(2, "192.0.2.1", "eth0", 10), known(1, "192.0.2.1", "eth0", 10)},
         sighting(1, "192.0.2.1", "eth0"), {Kind::Same, 1}},
        {"the same MAC and address on a renamed link is the same device", {known(1, "192.0.2.1", "eth0", 10)},
         sighting(1, "192.0.2.1", "enx0"), {Kind::Same, 0}},
        {"the same MAC at the address beats a MAC-less record there", {known(0, "192.0.2.1", "eth0", 10), known(1, "192.0.2.1", "eth0", 5)},
         sighting(1, "192.0.2.1", "eth0"), {Kind::Same, 1}},
        {"a record kept by address adopts the MAC", {known(0, "192.0.2.1", "eth0", 10)}, sighting(1, "192.0.2.1", "eth0"),
         {Kind::AdoptsMac, 0}},
        {"a record kept by address on another link is another device", {known(0, "192.0.2.1", "eth1", 10)},
         sighting(1, "192.0.2.1", "eth0"), {Kind::New, 0}},
        {"adopting beats a move", {known(1, "192.0.2.9", "eth0", 10), known(0, "192.0.2.1", "eth0", 10)},
         sighting(1, "192.0.2.1", "eth0"), {Kind::AdoptsMac, 1}},
        {"the MAC silent this run at another address has moved", {known(1, "192.0.2.9", "eth0", 10)},
         sighting(1, "192.0.2.1", "eth0"), {Kind::Moved, 0}},
        {"a MAC kept at two addresses answering at a third has one address more: its aliases may answer yet",
         {known(1, "192.0.2.8", "eth0", 10), known(1, "192.0.2.9", "eth0", 20)}, sighting(1, "192.0.2.1", "eth0"),
         {Kind::New, 0}},
        {"the MAC answering this run at another address is an alias, not a move", {known(1, "192.0.2.9", "eth0", RUN)},
         sighting(1, "192.0.2.1", "eth0"), {Kind::New, 0}},
        {"another MAC at the address is another device", {known(2, "192.0.2.1", "eth0", 10)}, sighting(1, "192.0.2.1", "eth0"),
         {Kind::New, 0}},
        {"no MAC yet: the record of its MAC at the address and link", {known(1, "192.0.2.1", "eth0", 10)},
         sighting(0, "192.0.2.1", "eth0"), {Kind::ByPlace, 0}},
        {"no MAC: the record there seen last", {known(0, "192.0.2.1", "eth0", 10), known(1, "192.0.2.1", "eth0", 20)},
         sighting(0, "192.0.2.1", "eth0"), {Kind::ByPlace, 1}},
        {"no MAC: another link's record is another device", {known(1, "192.0.2.1", "eth1", 10)},
         sighting(0, "192.0.2.1", "eth0"), {Kind::New, 0}},
        {"no MAC: a silent record elsewhere is no move", {known(1, "192.0.2.9", "eth0", 10)}, sighting(0, "192.0.2.1", "eth0"),
         {Kind::New, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const DeviceMatch match = matchDevice(c.sighting, c.candidates);
        EXPECT_EQ(match.kind, c.expected.kind);
        if (c.expected.kind != Kind::New) {
            EXPECT_EQ(match.index, c.expected.index);
        }
    }
}

} // namespace
