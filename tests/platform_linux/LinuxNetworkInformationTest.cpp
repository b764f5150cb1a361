#include "platform/linux/LinuxNetworkInformation.h"

#include "tests/support/TestBedTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace korvane::platform;
using namespace korvane::testbed;
using namespace std::chrono_literals;

namespace {

using Addresses = std::multiset<std::string>;

// What getifaddrs says, to hold the cache against.
Addresses kernelAddresses()
{
    Addresses found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        found.insert(text);
    }
    ::freeifaddrs(list);
    return found;
}

Addresses addressesOf(const std::vector<HostName>& names)
{
    Addresses found;
    for (const HostName& name : names) {
        if (name.HasIPInformation)
            found.insert(name.DisplayName.toStdString());
    }
    return found;
}

// Waits for the kernel to report a link's carrier state, which it settles
// asynchronously after the change that causes it.
class LinkEvents {
public:
    LinkEvents() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK;
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~LinkEvents() { ::close(fd_); }

    bool waitForRunning(const std::string& interface, bool running)
    {
        const int index = static_cast<int>(::if_nametoindex(interface.c_str()));
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::vector<char> buffer(65536);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd watched{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
                return false;
            int length = static_cast<int>(::recv(fd_, buffer.data(), buffer.size(), 0));
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
                 header = NLMSG_NEXT(header, length)) {
                if (header->nlmsg_type != RTM_NEWLINK)
                    continue;
                const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
                if (link->ifi_index == index && bool(link->ifi_flags & IFF_RUNNING) == running)
                    return true;
            }
        }
    }

private:
    int fd_;
};

class LinuxNetworkInformationTest : public TestBedTest {
protected:
    LinuxNetworkInformationTest() : TestBedTest(Thread::InApp) {}

    void ip(const std::vector<std::string>& args, const std::string& netns = {})
    {
        const auto result = bed_->ip(netns.empty() ? bed_->app().netns : netns, args);
        ASSERT_TRUE(result.ok()) << result.error;
    }
};

TEST_F(LinuxNetworkInformationTest, HostNamesAreTheHostNameThenEveryAddress)
{
    LinuxNetworkInformation network;
    const auto names = network.GetHostNames();
    ASSERT_FALSE(names.empty());
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(names.front().DisplayName.toStdString(), host);
    EXPECT_FALSE(names.front().HasIPInformation) << "the host name is no address";
    EXPECT_EQ(addressesOf(names), (Addresses{"127.0.0.1", "10.0.0.1"}));
    EXPECT_TRUE(std::all_of(names.begin() + 1, names.end(), [](const HostName& n) { return n.HasIPInformation; }));
    EXPECT_EQ(network.GetInternetConnectionProfileLevel(), NetworkConnectivityLevel::LocalAccess);
}

TEST_F(LinuxNetworkInformationTest, EveryAddressChangeIsSeenByTheVeryNextCall)
{
    const struct {
        std::vector<std::string> command;
        Addresses expected;
        const char* reason;
    } steps[] = {
        {{"addr", "add", "10.0.0.7/8", "dev", "eth0"}, {"127.0.0.1", "10.0.0.1", "10.0.0.7"}, "an alias added"},
        {{"addr", "add", "192.168.5.5/24", "dev", "lo"}, {"127.0.0.1", "10.0.0.1", "10.0.0.7", "192.168.5.5"},
         "an address on another interface"},
        {{"addr", "del", "10.0.0.7/8", "dev", "eth0"}, {"127.0.0.1", "10.0.0.1", "192.168.5.5"}, "an alias removed"},
        {{"link", "set", "lo", "down"}, {"127.0.0.1", "10.0.0.1", "192.168.5.5"}, "a link down keeps its addresses"},
        {{"addr", "flush", "dev", "lo"}, {"10.0.0.1"}, "every address of a link removed at once"},
        {{"link", "add", "v7", "type", "veth", "peer", "name", "v7b"}, {"10.0.0.1"}, "new links without address"},
        {{"addr", "add", "172.16.0.9/12", "dev", "v7"}, {"10.0.0.1", "172.16.0.9"}, "an address on a new link"},
        {{"link", "del", "v7"}, {"10.0.0.1"}, "a link removed takes its addresses"},
    };
    LinuxNetworkInformation network;
    ASSERT_EQ(addressesOf(network.GetHostNames()), (Addresses{"127.0.0.1", "10.0.0.1"}));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reason);
        ip(step.command);
        const auto seen = addressesOf(network.GetHostNames());
        EXPECT_EQ(seen, step.expected);
        EXPECT_EQ(seen, kernelAddresses());
    }
}

TEST_F(LinuxNetworkInformationTest, ProfileFollowsTheDefaultRouteAndItsLink)
{
    using Level = std::optional<NetworkConnectivityLevel>;
    const auto& port = "p0"; // the switch's end of the app host's link
    const struct {
        std::vector<std::string> command;
        bool onSwitch;
        std::optional<bool> carrier; // the carrier state the change settles to
        Level expected;
        const char* reason;
    } steps[] = {
        {{"route", "del", "default"}, false, {}, std::nullopt, "no default route, no profile"},
        {{"route", "add", "default", "dev", "eth0"}, false, {}, NetworkConnectivityLevel::LocalAccess,
         "a default route on an up link with an address"},
        {{"addr", "del", "10.0.0.1/8", "dev", "eth0"}, false, {}, std::nullopt,
         "the link's last address removed takes its routes, without a notification"},
        {{"route", "add", "default", "dev", "eth0"}, false, {}, NetworkConnectivityLevel::None,
         "the route's link holds no address"},
        {{"addr", "add", "10.0.0.1/8", "dev", "eth0"}, false, {}, NetworkConnectivityLevel::LocalAccess, "address back"},
        {{"link", "set", port, "down"}, true, false, NetworkConnectivityLevel::None, "carrier lost, the route stays"},
        {{"link", "set", port, "up"}, true, true, NetworkConnectivityLevel::LocalAccess, "carrier back"},
        {{"link", "add", "v7", "type", "veth", "peer", "name", "v7b"}, false, {}, NetworkConnectivityLevel::LocalAccess,
         "another link"},
        {{"link", "set", "v7", "up"}, false, {}, NetworkConnectivityLevel::LocalAccess, "another link up"},
        {{"route", "add", "default", "dev", "v7", "metric", "5"}, false, {}, NetworkConnectivityLevel::LocalAccess,
         "a default route of higher metric does not take over"},
        {{"route", "del", "default", "dev", "eth0"}, false, {}, NetworkConnectivityLevel::None,
         "the remaining default route's link holds no address"},
        {{"route", "add", "default", "dev", "eth0"}, false, {}, NetworkConnectivityLevel::LocalAccess,
         "the lowest metric wins again"},
        {{"link", "set", "eth0", "down"}, false, {}, NetworkConnectivityLevel::None,
         "a link taken down drops its routes without a notification; the other route remains"},
        {{"link", "del", "v7"}, false, {}, std::nullopt, "a link removed takes its routes"},
    };
    LinuxNetworkInformation network;
    ASSERT_EQ(network.GetInternetConnectionProfileLevel(), NetworkConnectivityLevel::LocalAccess);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reason);
        LinkEvents events;
        ip(step.command, step.onSwitch ? bed_->switchNetns() : std::string());
        if (step.carrier) {
            ASSERT_TRUE(events.waitForRunning("eth0", *step.carrier));
        }
        EXPECT_EQ(network.GetInternetConnectionProfileLevel(), step.expected);
    }
}

TEST_F(LinuxNetworkInformationTest, LostNotificationsAreRecoveredByAFullRead)
{
    // A buffer too small for the burst makes the kernel drop notifications.
    LinuxNetworkInformation network(LinuxNetworkInformation::Options{1});
    ASSERT_EQ(addressesOf(network.GetHostNames()).size(), 2u);
    std::ostringstream add;
    std::ostringstream remove;
    for (int i = 0; i < 300; ++i) {
        add << "addr add 10.0." << 1 + i / 200 << "." << 1 + i % 200 << "/8 dev eth0\n";
        remove << "addr del 10.0." << 1 + i / 200 << "." << 1 + i % 200 << "/8 dev eth0\n";
    }
    for (const std::string& batch : {add.str(), remove.str()}) {
        const auto result = runCommand({ipCommand(), "-n", bed_->app().netns, "-batch", "-"}, 30s, batch);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(addressesOf(network.GetHostNames()), kernelAddresses());
    }
    EXPECT_EQ(network.GetInternetConnectionProfileLevel(), NetworkConnectivityLevel::LocalAccess);
}

TEST_F(LinuxNetworkInformationTest, CallsFromSeveralThreadsSeeConsistentAnswers)
{
    LinuxNetworkInformation network;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto seen = addressesOf(network.GetHostNames());
                if (seen != Addresses{"127.0.0.1", "10.0.0.1"} && seen != Addresses{"127.0.0.1", "10.0.0.1", "10.0.0.8"})
                    ++wrong;
                if (network.GetInternetConnectionProfileLevel() != NetworkConnectivityLevel::LocalAccess)
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 10; ++i) {
        ip({"addr", "add", "10.0.0.8/8", "dev", "eth0"});
        ip({"addr", "del", "10.0.0.8/8", "dev", "eth0"});
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

// Address-added events as they come, waited for with a bound.
class AddedInterfaces {
public:
    void add(const NetworkInterface& entry)
    {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(entry);
        }
        changed_.notify_all();
    }

    std::optional<NetworkInterface> next()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 5s, [&] { return taken_ < seen_.size(); }))
            return std::nullopt;
        return seen_[taken_++];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NetworkInterface> seen_;
    std::size_t taken_ = 0;
};

const NetworkInterface* named(const NetworkSnapshot& snapshot, const char* name)
{
    for (const NetworkInterface& entry : snapshot.interfaces) {
        if (entry.name == QLatin1String(name))
            return &entry;
    }
    return nullptr;
}

class LinuxNetworkInformationTwoLinksTest : public LinuxNetworkInformationTest {
protected:
    LinuxNetworkInformationTwoLinksTest() { options_.secondLinkDevices = 1; }
};

} // namespace

TEST_F(LinuxNetworkInformationTwoLinksTest, TheSnapshotListsEveryInterfaceAndItsAddresses)
{
    LinuxNetworkInformation network;
    const auto snapshot = network.GetSnapshot();
    ASSERT_EQ(snapshot->interfaces.size(), 3u);
    const NetworkInterface* lo = named(*snapshot, "lo");
    const NetworkInterface* eth0 = named(*snapshot, "eth0");
    const NetworkInterface* eth1 = named(*snapshot, "eth1");
    ASSERT_TRUE(lo && eth0 && eth1);
    EXPECT_TRUE(lo->loopback);
    EXPECT_FALSE(carriesBroadcast(*lo));
    EXPECT_EQ(eth0->addresses, (std::vector<QString>{"10.0.0.1"}));
    EXPECT_EQ(eth1->addresses, (std::vector<QString>{"172.16.0.1"}));
    EXPECT_EQ(eth0->prefixLengths, std::vector<int>{8});
    EXPECT_EQ(eth1->prefixLengths, std::vector<int>{16});
    ip({"addr", "add", "192.168.9.1/31", "dev", "eth1"});
    network.GetHostNames(); // reads what is queued
    EXPECT_EQ(named(*network.GetSnapshot(), "eth1")->prefixLengths, (std::vector<int>{16, 31}))
        << "each address with its own prefix, in the same order";
    ip({"addr", "del", "192.168.9.1/31", "dev", "eth1"});
    network.GetHostNames();
    EXPECT_EQ(eth1->index, static_cast<int>(::if_nametoindex("eth1")));
    EXPECT_TRUE(carriesBroadcast(*eth0));
    EXPECT_TRUE(carriesBroadcast(*eth1)) << "a link without the default route carries a broadcast too";
    EXPECT_EQ(snapshot->level, NetworkConnectivityLevel::LocalAccess);
    EXPECT_EQ(addressesOf(snapshot->addressNames), (Addresses{"127.0.0.1", "10.0.0.1", "172.16.0.1"}));

    ip({"link", "set", "eth1", "down"});
    network.GetHostNames(); // reads what is queued
    const auto later = network.GetSnapshot();
    ASSERT_TRUE(named(*later, "eth1"));
    EXPECT_FALSE(named(*later, "eth1")->up);
    EXPECT_FALSE(carriesBroadcast(*named(*later, "eth1")));
    EXPECT_TRUE(named(*snapshot, "eth1")->up) << "a published snapshot never changes";
}

TEST_F(LinuxNetworkInformationTwoLinksTest, AddressAddedIsRaisedForTheInterfaceThatCanNowCarryIt)
{
    LinuxNetworkInformation network;
    AddedInterfaces added;
    network.SetAddressAdded([&](const NetworkInterface& entry) { added.add(entry); });
    ip({"link", "add", "spare0", "type", "veth", "peer", "name", "spare1"}); // both ends stay down
    const struct {
        std::vector<std::string> command;
        const char* raisedFor; // nothing: the next row's event comes first
        const char* reason;
    } steps[] = {
        {{"addr", "add", "172.16.0.9/16", "dev", "eth1"}, "eth1", "a second address on the second link"},
        {{"addr", "del", "172.16.0.9/16", "dev", "eth1"}, nullptr, "an address removed"},
        {{"addr", "add", "10.9.0.1/16", "dev", "spare0"}, nullptr, "an address on a link that is down"},
        {{"addr", "add", "169.254.7.7/16", "dev", "eth0"}, "eth0", "a link-local address on the first link"},
        {{"link", "set", "eth1", "down"}, nullptr, "a link going down"},
        {{"link", "set", "eth1", "up"}, "eth1", "a link coming back with its address"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reason);
        ip(step.command);
        if (!step.raisedFor)
            continue;
        const auto entry = added.next();
        ASSERT_TRUE(entry) << "not raised";
        EXPECT_EQ(entry->name.toStdString(), step.raisedFor) << "raised for another interface first";
        EXPECT_TRUE(carriesBroadcast(*entry));
    }
    network.SetAddressAdded(nullptr);
}
