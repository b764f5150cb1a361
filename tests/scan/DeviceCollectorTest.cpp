// Which replies korvane-scan lists: the window's rules, plus --all and --interface.

#include "app/scan/DeviceCollector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvane::scan;
using KeServices::Models::SubnetPlace;
using korvane::platform::MacAddress;

namespace {

const QChar NUL(0);

struct Step {
    Reply reply;
    Verdict verdict;
};

struct CollectorCase {
    bool all;
    QStringList interfaces;
    std::vector<Step> steps;
    std::vector<ScannedDevice> listed;
    const char* reason;
};

Reply reply(const char* address, QString name, const char* interface = "eth0", qint64 elapsed = 5)
{
    return {QString::fromLatin1(address), std::move(name), QString::fromLatin1(interface), elapsed, {}};
}

ScannedDevice listed(const char* address, const char* name, QString realName, std::optional<QString> model,
                     const char* interface = "eth0", qint64 elapsed = 5)
{
    return {QString::fromLatin1(address), QString::fromUtf8(name), std::move(realName), std::move(model),
            QString::fromLatin1(interface), elapsed};
}

TEST(DeviceCollector, StopsAtItsLimitLikeTheWindow)
{
    DeviceCollector collector(true, {}, 2);
    EXPECT_EQ(collector.accept(reply("10.1.0.1", QStringLiteral("tamble"))), Verdict::Listed);
    EXPECT_EQ(collector.accept(reply("10.1.0.2", QStringLiteral("x"))), Verdict::Listed);
    EXPECT_EQ(collector.accept(reply("10.1.0.3", QStringLiteral("tamble"))), Verdict::ListFull) << "spoofed senders";
    EXPECT_EQ(collector.accept(reply("10.1.0.1", QStringLiteral("tamble"))), Verdict::AlreadyListed)
        << "a listed device is still known as such";
    EXPECT_EQ(collector.devices().size(), 2u);
}

TEST(DeviceCollector, ListsByTheWindowsRules)
{
    const QString hall = QStringLiteral("ruskel<Hall>") + NUL;
    const CollectorCase cases[] = {
        {false, {}, {{reply("10.1.0.1", hall), Verdict::Listed}},
         {listed("10.1.0.1", "Hall", QStringLiteral("ruskel"), QStringLiteral("ruskel"))},
         "display name, device name and model from one reply"},
        {false, {}, {{reply("10.1.0.1", QStringLiteral("tamble") + NUL), Verdict::Listed}},
         {listed("10.1.0.1", "", QStringLiteral("tamble") + NUL, QStringLiteral("tamble"))},
         "no display name: the device name as received (the formatters drop the NUL)"},
        {false, {}, {{reply("10.1.0.1", QStringLiteral("Tamble")), Verdict::NoModelCode}}, {}, "case-sensitive"},
        {false, {}, {{reply("10.1.0.1", QString()), Verdict::NoModelCode}}, {}, "empty name"},
        {true, {}, {{reply("10.1.0.1", QStringLiteral("other<Lab>") + NUL), Verdict::Listed}},
         {listed("10.1.0.1", "Lab", QStringLiteral("other"), std::nullopt)}, "--all: listed with no model"},
        {false, {},
         {{reply("10.1.0.1", QStringLiteral("tamble-a")), Verdict::Listed},
          {reply("10.1.0.1", QStringLiteral("vispen-b"), "eth0", 9), Verdict::AlreadyListed}},
         {listed("10.1.0.1", "", QStringLiteral("tamble-a"), QStringLiteral("tamble"))},
         "one device per address: the first reply wins"},
        {false, {},
         {{reply("10.78.0.11", QStringLiteral("tamble-a"), "eth1"), Verdict::Listed},
          {reply("10.78.0.11", QStringLiteral("vispen-b"), "eth2", 6), Verdict::Listed},
          {reply("10.78.0.11", QStringLiteral("vispen-c"), "eth2", 7), Verdict::AlreadyListed}},
         {listed("10.78.0.11", "", QStringLiteral("tamble-a"), QStringLiteral("tamble"), "eth1"),
          listed("10.78.0.11", "", QStringLiteral("vispen-b"), QStringLiteral("vispen"), "eth2", 6)},
         "one address on two links is two devices, one per link"},
        {false, {},
         {{reply("10.1.0.1", QStringLiteral("xyz")), Verdict::NoModelCode},
          {reply("10.1.0.1", QStringLiteral("vispen")), Verdict::Listed}},
         {listed("10.1.0.1", "", QStringLiteral("vispen"), QStringLiteral("vispen"))},
         "a dropped reply does not take the address"},
        {false, {},
         {{reply("10.1.0.2", QStringLiteral("vispen")), Verdict::Listed},
          {reply("10.1.0.1", QStringLiteral("tamble")), Verdict::Listed}},
         {listed("10.1.0.2", "", QStringLiteral("vispen"), QStringLiteral("vispen")),
          listed("10.1.0.1", "", QStringLiteral("tamble"), QStringLiteral("tamble"))},
         "order of acceptance, not of address"},
        {false, {"eth1"},
         {{reply("10.1.0.1", QStringLiteral("tamble")), Verdict::InterfaceNotSelected},
          {reply("10.9.0.1", QStringLiteral("tamble"), "eth1", 3), Verdict::Listed}},
         {listed("10.9.0.1", "", QStringLiteral("tamble"), QStringLiteral("tamble"), "eth1", 3)},
         "--interface keeps replies that arrived there only"},
        {false, {"eth1"}, {{reply("10.1.0.1", QStringLiteral("xyz")), Verdict::InterfaceNotSelected}}, {},
         "the interface is told before the name"},
    };
    for (const CollectorCase& c : cases) {
        SCOPED_TRACE(c.reason);
        DeviceCollector collector(c.all, c.interfaces);
        for (const Step& step : c.steps)
            EXPECT_EQ(collector.accept(step.reply), step.verdict) << step.reply.address.toStdString();
        ASSERT_EQ(collector.devices().size(), c.listed.size());
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            const ScannedDevice& got = collector.devices()[i];
            const ScannedDevice& want = c.listed[i];
            EXPECT_EQ(got.address, want.address);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.realName, want.realName);
            EXPECT_EQ(got.model, want.model);
            EXPECT_EQ(got.interface, want.interface);
            EXPECT_EQ(got.elapsedMs, want.elapsedMs);
        }
    }
}

Reply replyWithFacts(const char* interface, std::optional<MacAddress> mac, KeLibs::Vendor vendor,
                     std::optional<SubnetPlace> subnet)
{
    Reply answer = reply("10.1.0.1", QStringLiteral("tamble"), interface);
    answer.facts = {QString::fromLatin1(interface), mac, std::move(vendor), std::move(subnet)};
    return answer;
}

TEST(DeviceCollector, PrintsWhatTheHostKnewOfTheSenderAndFillsInAMacAddressLater)
{
    const MacAddress mac{{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
    const KeLibs::Vendor maker{KeLibs::Vendor::Kind::Registered, QStringLiteral("Maker Ltd")};
    const KeLibs::Vendor local{KeLibs::Vendor::Kind::LocallyAdministered, {}};
    const SubnetPlace inside{true, {{0x0A000000, 8}}};
    const SubnetPlace outside{false, {{0x0A4D0000, 24}}};

    DeviceCollector collector(false, {});
    EXPECT_EQ(collector.accept(replyWithFacts("eth0", std::nullopt, {}, inside)), Verdict::Listed);
    EXPECT_EQ(collector.accept(replyWithFacts("eth1", MacAddress{{0x02, 0, 0, 0, 0, 1}}, local, outside)),
              Verdict::Listed);
    EXPECT_EQ(collector.accept(replyWithFacts("eth2", std::nullopt, {}, std::nullopt)), Verdict::Listed);
    ASSERT_EQ(collector.devices().size(), 3u);
    const auto& devices = collector.devices();
    EXPECT_EQ(devices[0].mac, std::nullopt) << "no neighbour entry at the first reply";
    EXPECT_EQ(devices[0].subnet, QStringLiteral("local"));
    EXPECT_EQ(devices[1].mac, QStringLiteral("02:00:00:00:00:01"));
    EXPECT_EQ(devices[1].vendor, std::nullopt) << "a locally administered address has no maker";
    EXPECT_EQ(devices[1].subnet, QStringLiteral("foreign"));
    EXPECT_EQ(devices[2].subnet, std::nullopt) << "a link the host does not know";

    EXPECT_EQ(collector.accept(replyWithFacts("eth0", mac, maker, inside)), Verdict::AlreadyListed);
    EXPECT_EQ(devices[0].mac, QStringLiteral("00:1a:2b:3c:4d:5e")) << "looked again at the next reply";
    EXPECT_EQ(devices[0].vendor, QStringLiteral("Maker Ltd"));
    EXPECT_EQ(collector.accept(replyWithFacts("eth0", MacAddress{{0x00, 0x1a, 0x2b, 0, 0, 9}}, maker, inside)),
              Verdict::AlreadyListed);
    EXPECT_EQ(devices[0].mac, QStringLiteral("00:1a:2b:3c:4d:5e")) << "the first address found stays";
}

} // namespace
