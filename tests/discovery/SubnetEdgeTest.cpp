#include "services/common/SubnetEdge.h"

#include "platform/NetworkInformation.h"

#include <gtest/gtest.h>

using KeServices::Common::SubnetEdge;
using korvane::platform::ipv4Number;
using KeServices::Common::subnetEdge;

namespace {

TEST(SubnetEdge, OnlyTheNetworkAndBroadcastAddressesOfTheSameSubnet)
{
    const struct {
        const char* address;
        const char* interfaceAddress;
        int prefix;
        SubnetEdge edge;
        const char* reason;
    } cases[] = {
        {"10.78.0.255", "10.78.0.1", 24, SubnetEdge::Broadcast, "a /24's broadcast address"},
        {"10.78.0.0", "10.78.0.1", 24, SubnetEdge::Network, "a /24's network address"},
        {"10.78.0.1", "10.78.0.1", 24, SubnetEdge::None, "a host"},
        {"10.78.1.255", "10.78.0.1", 24, SubnetEdge::None, "another subnet's broadcast address"},
        {"10.78.0.255", "10.78.0.1", 16, SubnetEdge::None, "a host of a wider subnet"},
        {"10.78.255.255", "10.78.0.1", 16, SubnetEdge::Broadcast, "a /16's broadcast address"},
        {"10.78.0.3", "10.78.0.1", 30, SubnetEdge::Broadcast, "the narrowest subnet with a broadcast address"},
        {"10.78.0.0", "10.78.0.1", 30, SubnetEdge::Network, "the narrowest subnet with a network address"},
        {"10.9.0.0", "10.9.0.1", 31, SubnetEdge::None, "a /31 has two hosts and no network address (RFC 3021)"},
        {"10.9.0.1", "10.9.0.0", 31, SubnetEdge::None, "nor a broadcast address"},
        {"10.9.0.5", "10.9.0.5", 32, SubnetEdge::None, "a /32 is one host"},
        {"0.0.0.0", "10.0.0.1", 0, SubnetEdge::Network, "the whole space as one subnet"},
        {"255.255.255.255", "10.0.0.1", 0, SubnetEdge::Broadcast, "and its broadcast address"},
        {"10.78.0.255", "10.78.0.1", 33, SubnetEdge::None, "no such prefix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto address = ipv4Number(QString::fromLatin1(c.address));
        const auto own = ipv4Number(QString::fromLatin1(c.interfaceAddress));
        ASSERT_TRUE(address && own);
        EXPECT_EQ(subnetEdge(*address, *own, c.prefix), c.edge);
    }
}

} // namespace
