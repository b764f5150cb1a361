// Finding a link's site against the kernel's own tables in a bed of
// namespaces, with a device host as the gateway: its neighbour entry
// flushed, as an idle gateway's ages out, and the gateway deaf to ARP.

#include "platform/linux/LinuxGatewayResolver.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/LinuxRouteLookup.h"
#include "services/models/SiteFinder.h"

#include "tests/support/TestBedTest.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace korvane::platform;
using KeServices::Models::NoSite;
using KeServices::Models::SilentGateway;
using KeServices::Models::SiteFinder;
using KeServices::Models::SiteOutcome;

namespace KeServices::Models {
void PrintTo(const SiteOutcome& outcome, std::ostream* out)
{
    if (const auto* site = std::get_if<SiteKey>(&outcome))
        *out << "site " << site->subnet.toStdString() << " "
             << (site->gateway ? site->gateway->text().toStdString() : "without gateway");
    else if (const auto* silent = std::get_if<SilentGateway>(&outcome))
        *out << "silent gateway " << silent->address.toStdString();
    else
        *out << "no site";
}
} // namespace KeServices::Models

namespace {

using namespace std::chrono_literals;

// dev1 (10.1.0.1) on the app's eth0 is the gateway; dev2 (172.16.1.1) hangs
// off the app's second link, eth1.
class LinuxGatewayResolverTest : public TestBedTest {
protected:
    LinuxGatewayResolverTest() : TestBedTest(Thread::InApp)
    {
        options_.deviceHosts = 1;
        options_.secondLinkDevices = 1;
    }

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (!bed_)
            return;
        network_ = std::make_shared<LinuxNetworkInformation>();
        eth0_ = static_cast<int>(::if_nametoindex("eth0"));
        eth1_ = static_cast<int>(::if_nametoindex("eth1"));
        gateway_ = QString::fromStdString(bed_->device(0).address);
    }

    void TearDown() override
    {
        network_.reset();
        inApp_.reset();
    }

    void ip(const std::string& netns, const std::vector<std::string>& args)
    {
        const auto result = bed_->ip(netns, args);
        ASSERT_TRUE(result.ok()) << result.error;
    }

    MacAddress macOf(const korvane::testbed::Host& host) const
    {
        const auto shown = bed_->ip(host.netns, {"-o", "link", "show", "eth0"});
        std::smatch found;
        EXPECT_TRUE(std::regex_search(shown.output, found, std::regex("link/ether ([0-9a-f:]{17})"))) << shown.output;
        return MacAddress::fromText(QString::fromStdString(found[1])).value_or(MacAddress{});
    }

    // What the app host's table holds for the address on the link: empty without an entry.
    std::string entryOf(const QString& address, const char* link) const
    {
        return bed_->ip(bed_->app().netns, {"neigh", "show", address.toStdString(), "dev", link}).output;
    }

    std::shared_ptr<LinuxNetworkInformation> network_;
    int eth0_ = 0;
    int eth1_ = 0;
    QString gateway_;
};

// The datagram leaves on the link asked, whatever the routes say: asked on
// eth1, nobody there holds the gateway's address and eth0 stays untouched.
TEST_F(LinuxGatewayResolverTest, TheGatewayIsAskedOnTheLinkNamedAndItsAnswerIsItsAddress)
{
    LinuxGatewayResolver resolver(network_);
    ASSERT_EQ(entryOf(gateway_, "eth0"), "") << "nothing has reached the gateway yet";

    EXPECT_EQ(resolver.Resolve(gateway_, eth1_, 300ms), std::nullopt) << "nobody holds it on eth1";
    EXPECT_NE(entryOf(gateway_, "eth1"), "") << "the kernel asked for it on eth1";
    EXPECT_EQ(entryOf(gateway_, "eth0"), "") << "and sent nothing on eth0";

    EXPECT_EQ(resolver.Resolve(gateway_, eth0_, 1s), macOf(bed_->device(0)));
    EXPECT_EQ(resolver.Resolve(QStringLiteral("not an address"), eth0_, 1s), std::nullopt);
}

TEST_F(LinuxGatewayResolverTest, ALinksSiteIsItsSubnetAndTheMacOfItsGatewayAskedWhenItsEntryIsGone)
{
    const auto routes = std::make_shared<LinuxRouteLookup>();
    const SiteFinder sites(network_, routes, network_, std::make_shared<LinuxGatewayResolver>(network_));
    const QString subnet = QStringLiteral("10.0.0.0/8");
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth0")), SiteOutcome(SiteKey{subnet, std::nullopt}))
        << "a default route straight onto the link: the subnet alone";
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth9")), SiteOutcome(NoSite{}));

    ip(bed_->app().netns, {"route", "replace", "default", "via", gateway_.toStdString(), "dev", "eth0"});
    EXPECT_EQ(routes->DefaultGatewayOn(eth0_), gateway_);
    EXPECT_EQ(routes->DefaultGatewayOn(eth0_ + 100), std::nullopt) << "another interface";
    const SiteOutcome atTheGateway(SiteKey{subnet, macOf(bed_->device(0))});
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth0")), atTheGateway) << "no entry yet: the gateway was asked";
    EXPECT_EQ(sites.siteOfHost(), atTheGateway);

    ip(bed_->app().netns, {"neigh", "flush", "dev", "eth0"});
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth0")), atTheGateway) << "its entry aged out: asked again";

    // Set by hand, the entry is taken as it is.
    ip(bed_->app().netns, {"neigh", "replace", gateway_.toStdString(), "lladdr", "02:00:5e:10:00:fe", "dev", "eth0",
                           "nud", "stale"});
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth0")),
              SiteOutcome(SiteKey{subnet, MacAddress::fromText(QStringLiteral("02:00:5e:10:00:fe"))}));

    ip(bed_->device(0).netns, {"link", "set", "eth0", "arp", "off"});
    ip(bed_->app().netns, {"neigh", "flush", "dev", "eth0"});
    // The cache answers a hit without reading what is queued: the flush
    // reaches it once its thread has read the notification.
    const auto bound = std::chrono::steady_clock::now() + 5s;
    while (network_->LinkAddressOf(gateway_, eth0_) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(network_->LinkAddressOf(gateway_, eth0_), std::nullopt) << "the flush reached the cache";
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth0")), SiteOutcome(SilentGateway{gateway_}))
        << "a gateway that never answers is no site, not a guessed one";

    // Only the main table's route is the link's default.
    ip(bed_->app().netns, {"route", "del", "default"});
    ip(bed_->app().netns, {"route", "add", "default", "via", "10.0.0.253", "dev", "eth0", "table", "100"});
    EXPECT_EQ(routes->DefaultGatewayOn(eth0_), std::nullopt);
    EXPECT_EQ(sites.siteOf(QStringLiteral("eth0")), SiteOutcome(SiteKey{subnet, std::nullopt}));
}

} // namespace
