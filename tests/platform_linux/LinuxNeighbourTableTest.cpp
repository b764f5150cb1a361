// The neighbour table as the network information reads it, against the
// kernel's own in a bed of namespaces, and the message parser against
// messages built by hand.

#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/LinuxRouteLookup.h"
#include "platform/linux/NeighbourMessage.h"

#include "support/testbed/NamespaceThread.h"
#include "tests/support/TestBedTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace korvane::platform;
using namespace korvane::testbed;

namespace {

constexpr std::uint16_t PORT = 40689;

MacAddress mac(std::array<std::uint8_t, 6> octets)
{
    return MacAddress{octets};
}

sockaddr_in ipv4(const std::string& text, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, text.c_str(), &address.sin_addr);
    return address;
}

int udpSocket(std::uint16_t port, bool broadcast)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (broadcast)
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    const sockaddr_in local = ipv4("0.0.0.0", port);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    return fd;
}

// Waits up to 5 s for a datagram; the sender's address, or empty.
std::string receiveFrom(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, 5000) != 1)
        return {};
    char byte = 0;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    if (::recvfrom(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &fromSize) < 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return text;
}

// A device as ours answer: it hears a broadcast and replies to its sender.
class AnsweringDevice {
public:
    explicit AnsweringDevice(const std::string& netns) : thread_(netns)
    {
        fd_ = thread_.call([] { return udpSocket(PORT, false); });
        mac_ = thread_.call([] {
            ifreq request{};
            std::strncpy(request.ifr_name, "eth0", IFNAMSIZ - 1);
            const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ::ioctl(probe, SIOCGIFHWADDR, &request);
            ::close(probe);
            MacAddress address;
            std::memcpy(address.octets.data(), request.ifr_hwaddr.sa_data, 6);
            return address;
        });
    }
    ~AnsweringDevice() { ::close(fd_); }

    // Replies to the next datagram from the one who sent it; false after 5 s without one.
    bool answerOne()
    {
        const std::string sender = receiveFrom(fd_);
        if (sender.empty())
            return false;
        const sockaddr_in to = ipv4(sender, PORT);
        return ::sendto(fd_, "r", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 1;
    }

    const MacAddress& mac() const { return mac_; }

private:
    NamespaceThread thread_;
    int fd_ = -1;
    MacAddress mac_;
};

class LinuxNeighbourTableTest : public TestBedTest {
protected:
    LinuxNeighbourTableTest() : TestBedTest(Thread::InApp) {}

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (!bed_)
            return;
        network_ = std::make_unique<LinuxNetworkInformation>();
        eth0_ = static_cast<int>(::if_nametoindex("eth0"));
        socket_ = udpSocket(PORT, true);
    }

    void TearDown() override
    {
        ::close(socket_);
        network_.reset();
        inApp_.reset();
    }

    void ip(const std::string& netns, const std::vector<std::string>& args)
    {
        const auto result = bed_->ip(netns, args);
        ASSERT_TRUE(result.ok()) << result.error;
    }

    // One ping and its reply, as discovery has them: the entry is asked for
    // the moment the reply has been read, before anything else is sent.
    std::optional<MacAddress> pingAndLookUp(AnsweringDevice& device)
    {
        const sockaddr_in broadcast = ipv4("255.255.255.255", PORT);
        EXPECT_EQ(::sendto(socket_, "p", 1, 0, reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast), 1);
        EXPECT_TRUE(device.answerOne());
        std::string sender = receiveFrom(socket_);
        // Our own broadcast comes back to us first.
        if (sender == bed_->app().address)
            sender = receiveFrom(socket_);
        EXPECT_EQ(sender, bed_->device(0).address);
        return network_->LinkAddressOf(QString::fromStdString(sender), eth0_);
    }

    QString deviceAddress() const { return QString::fromStdString(bed_->device(0).address); }

    std::unique_ptr<LinuxNetworkInformation> network_;
    int eth0_ = 0;
    int socket_ = -1;
};

// The device asks who holds our address before it can reply, and the kernel
// notes its address from that question: the entry is there when the reply is.
TEST_F(LinuxNeighbourTableTest, AReplyToABroadcastFindsTheDevicesAddress)
{
    AnsweringDevice device(bed_->device(0).netns);
    EXPECT_EQ(network_->LinkAddressOf(deviceAddress(), eth0_), std::nullopt) << "no traffic yet, no entry";

    EXPECT_EQ(pingAndLookUp(device), device.mac());
    EXPECT_EQ(network_->LinkAddressOf(deviceAddress(), eth0_ + 100), std::nullopt) << "another interface";
}

// A device that still knows us asks nothing, so after our entry is gone a
// reply brings none; once the device has to ask again, the next reply does.
TEST_F(LinuxNeighbourTableTest, WithoutAnEntryTheNextReplyThatBringsOneIsFound)
{
    AnsweringDevice device(bed_->device(0).netns);
    ASSERT_EQ(pingAndLookUp(device), device.mac());

    ip(bed_->app().netns, {"neigh", "flush", "dev", "eth0"});
    EXPECT_EQ(pingAndLookUp(device), std::nullopt) << "the device knew us and asked nothing";

    ip(bed_->device(0).netns, {"neigh", "flush", "dev", "eth0"});
    EXPECT_EQ(pingAndLookUp(device), device.mac());
}

TEST_F(LinuxNeighbourTableTest, EntriesSetByHandAreFollowedAndUnresolvedOnesGiveNothing)
{
    ip(bed_->app().netns, {"neigh", "replace", "10.0.0.77", "lladdr", "02:00:5e:10:00:01", "dev", "eth0", "nud", "permanent"});
    EXPECT_EQ(network_->LinkAddressOf(QStringLiteral("10.0.0.77"), eth0_), mac({0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}));
    ip(bed_->app().netns, {"neigh", "replace", "10.0.0.77", "lladdr", "02:00:5e:10:00:02", "dev", "eth0", "nud", "stale"});
    EXPECT_EQ(network_->LinkAddressOf(QStringLiteral("10.0.0.77"), eth0_), mac({0x02, 0x00, 0x5e, 0x10, 0x00, 0x02}));
    ip(bed_->app().netns, {"neigh", "del", "10.0.0.77", "dev", "eth0"});
    EXPECT_EQ(network_->LinkAddressOf(QStringLiteral("10.0.0.77"), eth0_), std::nullopt);

    // Nobody holds it: the entry stays incomplete, then fails.
    const sockaddr_in nobody = ipv4("10.0.0.99", PORT);
    ::sendto(socket_, "p", 1, 0, reinterpret_cast<const sockaddr*>(&nobody), sizeof nobody);
    const auto listed = bed_->ip(bed_->app().netns, {"neigh", "show", "10.0.0.99"});
    EXPECT_NE(listed.output.find("10.0.0.99"), std::string::npos) << "the kernel is resolving it";
    EXPECT_EQ(network_->LinkAddressOf(QStringLiteral("10.0.0.99"), eth0_), std::nullopt);
    EXPECT_EQ(network_->LinkAddressOf(QStringLiteral("not an address"), eth0_), std::nullopt);
}

TEST_F(LinuxNeighbourTableTest, RouteLookupGivesTheLinkOrWhyThereIsNone)
{
    LinuxRouteLookup routes;
    const auto toDevice = routes.RouteTo(deviceAddress());
    ASSERT_TRUE(std::holds_alternative<RouteLookup::Route>(toDevice));
    EXPECT_EQ(std::get<RouteLookup::Route>(toDevice).interfaceName, QStringLiteral("eth0"));
    EXPECT_EQ(std::get<RouteLookup::Route>(toDevice).interfaceIndex, eth0_);

    ip(bed_->app().netns, {"route", "del", "default"});
    const auto foreign = routes.RouteTo(QStringLiteral("192.168.1.100"));
    ASSERT_TRUE(std::holds_alternative<RouteLookup::NoRoute>(foreign));
    EXPECT_EQ(std::get<RouteLookup::NoRoute>(foreign).errorName, QStringLiteral("ENETUNREACH"));

    ip(bed_->app().netns, {"route", "add", "192.168.1.100/32", "dev", "eth0"});
    const auto added = routes.RouteTo(QStringLiteral("192.168.1.100"));
    ASSERT_TRUE(std::holds_alternative<RouteLookup::Route>(added));
    EXPECT_EQ(std::get<RouteLookup::Route>(added).interfaceName, QStringLiteral("eth0"));
}

// One RTM_NEWNEIGH/RTM_DELNEIGH message as the kernel lays it out.
std::vector<std::uint8_t> neighbourMessage(std::uint16_t type, std::uint8_t family, std::uint16_t state,
                                           std::vector<std::uint8_t> linkAddress, bool withDestination = true)
{
    std::vector<std::uint8_t> bytes(NLMSG_SPACE(sizeof(ndmsg)));
    const auto append = [&](std::uint16_t attributeType, const void* data, std::size_t size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + RTA_SPACE(size));
        auto* attribute = reinterpret_cast<rtattr*>(bytes.data() + at);
        attribute->rta_type = attributeType;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        std::memcpy(RTA_DATA(attribute), data, size);
    };
    if (withDestination) {
        const in_addr_t destination = ::inet_addr("10.1.0.1");
        append(NDA_DST, &destination, sizeof destination);
    }
    if (!linkAddress.empty())
        append(NDA_LLADDR, linkAddress.data(), linkAddress.size());
    auto* header = reinterpret_cast<nlmsghdr*>(bytes.data());
    header->nlmsg_len = static_cast<std::uint32_t>(bytes.size());
    header->nlmsg_type = type;
    auto* message = static_cast<ndmsg*>(NLMSG_DATA(header));
    message->ndm_family = family;
    message->ndm_ifindex = 3;
    message->ndm_state = state;
    return bytes;
}

TEST(NeighbourMessageTest, OnlyAResolvedEntryGivesItsAddress)
{
    const std::vector<std::uint8_t> ethernet = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    struct Case {
        std::uint16_t type;
        std::uint8_t family;
        std::uint16_t state;
        std::vector<std::uint8_t> linkAddress;
        bool parsed;
        bool hasAddress;
        const char* reason;
    };
    const Case cases[] = {
        {RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, ethernet, true, true, "confirmed"},
        {RTM_NEWNEIGH, AF_INET, NUD_STALE, ethernet, true, true, "learnt from the device's own question"},
        {RTM_NEWNEIGH, AF_INET, NUD_DELAY, ethernet, true, true, "being confirmed"},
        {RTM_NEWNEIGH, AF_INET, NUD_PROBE, ethernet, true, true, "being probed, still its last address"},
        {RTM_NEWNEIGH, AF_INET, NUD_PERMANENT, ethernet, true, true, "set by hand"},
        {RTM_NEWNEIGH, AF_INET, NUD_INCOMPLETE, {}, true, false, "being resolved"},
        {RTM_NEWNEIGH, AF_INET, NUD_FAILED, ethernet, true, false, "given up: the old address is no longer true"},
        {RTM_NEWNEIGH, AF_INET, NUD_NONE, ethernet, true, false, "no state"},
        {RTM_DELNEIGH, AF_INET, NUD_STALE, ethernet, true, false, "gone"},
        {RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, std::vector<std::uint8_t>(20, 0x11), true, false, "not Ethernet"},
        {RTM_NEWNEIGH, AF_INET6, NUD_REACHABLE, ethernet, false, false, "IPv6"},
        {RTM_NEWLINK, AF_INET, NUD_REACHABLE, ethernet, false, false, "not a neighbour message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto bytes = neighbourMessage(c.type, c.family, c.state, c.linkAddress);
        const auto parsed = parseNeighbourMessage(*reinterpret_cast<const nlmsghdr*>(bytes.data()));
        ASSERT_EQ(parsed.has_value(), c.parsed);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->interfaceIndex, 3);
        EXPECT_EQ(parsed->address, ::inet_addr("10.1.0.1"));
        ASSERT_EQ(parsed->linkAddress.has_value(), c.hasAddress);
        if (c.hasAddress) {
            EXPECT_EQ(parsed->linkAddress->text(), QStringLiteral("00:1a:2b:3c:4d:5e"));
        }
    }
}

TEST(NeighbourMessageTest, MessagesCutShortOrWithoutADestinationAreSkipped)
{
    auto bytes = neighbourMessage(RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, {1, 2, 3, 4, 5, 6}, false);
    EXPECT_FALSE(parseNeighbourMessage(*reinterpret_cast<const nlmsghdr*>(bytes.data()))) << "no destination";
    bytes = neighbourMessage(RTM_NEWNEIGH, AF_INET, NUD_REACHABLE, {1, 2, 3, 4, 5, 6});
    reinterpret_cast<nlmsghdr*>(bytes.data())->nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg)) - 1;
    EXPECT_FALSE(parseNeighbourMessage(*reinterpret_cast<const nlmsghdr*>(bytes.data()))) << "header cut short";
}

} // namespace
