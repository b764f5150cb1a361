#include "services/models/SiteFinder.h"

#include "tests/fakes/FakeGatewayResolver.h"
#include "tests/fakes/FakeNeighbourTable.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakeRouteLookup.h"

#include <gtest/gtest.h>

using KeServices::Models::SilentGateway;
using KeServices::Models::SiteFinder;
using KeServices::Models::SiteOutcome;
using korvane::platform::MacAddress;
using korvane::platform::SiteKey;
using namespace korvane::fakes;

namespace {

// eth2 (no default route) comes first, so the host's site is that of eth1
// only because eth1 holds the default route.
TEST(SiteFinderTest, TheGatewayIsAskedOnlyWithoutAUsableEntryAndASilentOneIsNoSite)
{
    const QString gateway = QStringLiteral("10.77.0.254");
    const MacAddress inTable{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0xfe}};
    const MacAddress answered{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0xfd}};
    const QString subnet = QStringLiteral("10.77.0.0/24");
    const struct {
        bool hasGateway;
        bool entry;
        bool answers;
        SiteOutcome expected;
        bool asked;
        const char* reason;
    } cases[] = {
        {true, true, true, SiteKey{subnet, inTable}, false, "the table's entry is the gateway's"},
        {true, false, true, SiteKey{subnet, answered}, true, "its entry aged out: asked, and it answered"},
        {true, false, false, SilentGateway{gateway}, true, "asked, and it never answered: no guessed site"},
        {false, false, false, SiteKey{subnet, std::nullopt}, false, "no default route: the subnet alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto network = std::make_shared<FakeNetworkInformation>();
        auto eth2 = broadcastInterface(4, QStringLiteral("eth2"), {QStringLiteral("10.78.0.1")});
        eth2.prefixLengths = {24};
        auto eth1 = broadcastInterface(3, QStringLiteral("eth1"), {QStringLiteral("10.77.0.1")});
        eth1.prefixLengths = {24};
        network->interfaces = {eth2, eth1};
        network->publish();
        auto routes = std::make_shared<FakeRouteLookup>();
        auto neighbours = std::make_shared<FakeNeighbourTable>();
        auto gateways = std::make_shared<FakeGatewayResolver>();
        if (c.hasGateway)
            routes->setGateway(3, gateway);
        if (c.entry)
            neighbours->set(gateway, 3, inTable);
        if (c.answers)
            gateways->answer(gateway, 3, answered);
        const SiteFinder sites(network, routes, neighbours, gateways);

        EXPECT_EQ(sites.siteOf(QStringLiteral("eth1")), c.expected);
        const auto calls = gateways->calls();
        ASSERT_EQ(calls.size(), c.asked ? 1U : 0U);
        if (c.asked) {
            EXPECT_EQ(calls[0].gateway, gateway);
            EXPECT_EQ(calls[0].interfaceIndex, 3) << "on the link of the default route";
            EXPECT_EQ(calls[0].limit, SiteFinder::GATEWAY_WAIT);
        }
        if (c.hasGateway)
            EXPECT_EQ(sites.siteOfHost(), c.expected) << "the link of the default route";
        else
            EXPECT_EQ(sites.siteOfHost(), SiteOutcome(SiteKey{QStringLiteral("10.78.0.0/24"), std::nullopt}))
                << "the first link with a subnet";
    }
}

} // namespace
