#include "services/models/DeviceFactsReader.h"

#include "tests/fakes/FakeFileReader.h"
#include "tests/fakes/FakeNeighbourTable.h"
#include "tests/fakes/FakeNetworkInformation.h"

#include <gtest/gtest.h>

using KeLibs::Vendor;
using KeLibs::VendorLookup;
using KeServices::Models::DeviceFacts;
using KeServices::Models::DeviceFactsReader;
using KeServices::Models::SubnetPlace;
using namespace korvane::fakes;
using korvane::platform::MacAddress;

namespace {

class DeviceFactsReaderTest : public ::testing::Test {
protected:
    DeviceFactsReaderTest()
    {
        auto eth1 = broadcastInterface(3, QStringLiteral("eth1"), {QStringLiteral("10.77.0.1")});
        eth1.prefixLengths = {24};
        network_->interfaces = {eth1};
        network_->publish();
        files_->set(QStringLiteral("/ieee/oui.csv"), "Registry,Assignment,Organization Name,Organization Address\r\n"
                                                     "MA-L,001A2B,Maker Ltd,\r\n");
    }

    std::shared_ptr<FakeNetworkInformation> network_ = std::make_shared<FakeNetworkInformation>();
    std::shared_ptr<FakeNeighbourTable> neighbours_ = std::make_shared<FakeNeighbourTable>();
    std::shared_ptr<FakeFileReader> files_ = std::make_shared<FakeFileReader>();
    DeviceFactsReader reader_{network_, neighbours_,
                              std::make_shared<VendorLookup>(files_, QStringList{QStringLiteral("/ieee")})};
};

TEST_F(DeviceFactsReaderTest, TheNeighbourEntryOfTheLinkTheAnswerCameOnGivesMacAndMaker)
{
    const MacAddress mac{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01}};
    neighbours_->set(QStringLiteral("10.77.0.50"), 3, mac);
    neighbours_->set(QStringLiteral("192.168.1.100"), 2, mac);

    const DeviceFacts local = reader_.read(QStringLiteral("10.77.0.50"), QStringLiteral("eth1"));
    EXPECT_EQ(local.interface, QStringLiteral("eth1"));
    EXPECT_EQ(local.mac, mac);
    EXPECT_EQ(local.vendor, (Vendor{Vendor::Kind::Registered, QStringLiteral("Maker Ltd")}));
    EXPECT_EQ(local.subnet, (SubnetPlace{true, {{0x0A4D0000, 24}}}));

    const DeviceFacts foreign = reader_.read(QStringLiteral("192.168.1.100"), QStringLiteral("eth1"));
    EXPECT_EQ(foreign.mac, std::nullopt) << "the entry of another link is not this device's";
    EXPECT_EQ(foreign.vendor, Vendor{});
    EXPECT_EQ(foreign.subnet, (SubnetPlace{false, {{0x0A4D0000, 24}}}));
    EXPECT_EQ(files_->reads, 4) << "each registry file tried once, for the first MAC address only";
}

TEST_F(DeviceFactsReaderTest, AnAnswerFromALinkTheHostDoesNotKnowHasOnlyItsInterface)
{
    neighbours_->set(QStringLiteral("10.77.0.50"), 3, MacAddress{{0x00, 0x1a, 0x2b, 0, 0, 1}});
    for (const char* interface : {"eth9", ""}) {
        SCOPED_TRACE(interface);
        const DeviceFacts facts = reader_.read(QStringLiteral("10.77.0.50"), QString::fromLatin1(interface));
        EXPECT_EQ(facts.interface, QString::fromLatin1(interface));
        EXPECT_EQ(facts.mac, std::nullopt);
        EXPECT_EQ(facts.subnet, std::nullopt);
    }
    EXPECT_EQ(neighbours_->lookups, 0);
}

} // namespace
