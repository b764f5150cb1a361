// The real discovery service on networks that technicians have: a second
// link without the default route, no default route at all, a link whose
// sends fail, a link that gets its address late, and own addresses on two
// links.

#include "RecordingSocket.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "services/common/ZelvoxaServices.h"
#include "support/testbed/NamespaceThread.h"
#include "support/testbed/ScopedNamespace.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedGTest.h"
#include "support/testbed/UdpProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

using namespace korvane::platform;
using namespace korvane::testbed;
using namespace std::chrono_literals;
using KeServices::Common::PingReport;
using KeServices::Common::ZelvoxaServices;
using Outcome = PingReport::Outcome;

namespace {

constexpr std::uint16_t PORT = 2689;
using Bytes = std::vector<std::uint8_t>;
const Bytes REQUEST = {0x79, 0x01, 0x00, 0x07, 0x00, 'z', 'e', 'l', 'v', 'o', 'x', 'a', 0x00};

std::string deviceName(int index)
{
    return "ZVX-" + std::to_string(100 + index) + "<Thiết bị " + std::to_string(index) + ">";
}

class FieldNetworksTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        service_.reset();
        loop_.drain();
        inApp_.reset();
    }

    bool buildBed(const TestBedOptions& options)
    {
        auto made = createForTest(options);
        if (!made.bed) {
            if (made.required)
                ADD_FAILURE() << "CI=true needs the network namespace test bed: " << made.reason;
            reason_ = made.reason;
            return false;
        }
        bed_ = std::move(made.bed);
        return true;
    }

    void runDevice(int index)
    {
        const Host& host = bed_->device(index);
        startDeviceSimulator(*bed_, host.netns, {"--device", host.address + "=" + deviceName(index), "--http-port", "0"});
    }

    std::unique_ptr<UdpProbe> recorderOn(int device)
    {
        return runInNamespace(bed_->device(device).netns, [] { return std::make_unique<UdpProbe>("0.0.0.0", PORT); });
    }

    void startService()
    {
        inApp_ = std::make_unique<ScopedNamespace>(bed_->app().netns);
        auto socket = std::make_unique<RecordingSocket>(std::make_unique<UdpDatagramSocket>(), [this] { wake(); });
        socket_ = socket.get();
        service_ = std::make_unique<ZelvoxaServices>(std::move(socket), std::make_shared<LinuxNetworkInformation>());
        service_->add_DeviceFound([this](const QString& ip, const QString& name) {
            {
                std::lock_guard lock(mutex_);
                found_[ip.toStdString()] = name;
            }
            wake();
        });
        service_->SetPingFinished([this](const PingReport& report) { reports_.push_back(report); });
    }

    void wake() { loop_.RunAsync(DispatchPriority::Normal, [] {}); }

    bool runUntilReports(std::size_t count)
    {
        return loop_.runUntil([&] { return reports_.size() >= count; }, 5s);
    }

    bool runUntilFound(const std::vector<int>& devices)
    {
        return loop_.runUntil(
            [&] {
                std::lock_guard lock(mutex_);
                for (int d : devices) {
                    if (!found_.count(bed_->device(d).address))
                        return false;
                }
                return true;
            },
            5s);
    }

    std::map<std::string, QString> found()
    {
        std::lock_guard lock(mutex_);
        return found_;
    }

    std::map<std::string, QString> expectedFrom(const std::vector<int>& devices) const
    {
        std::map<std::string, QString> expected;
        for (int d : devices)
            expected[bed_->device(d).address] = QString::fromStdString(deviceName(d)) + QChar(0);
        return expected;
    }

    void nft(const std::vector<std::string>& words)
    {
        std::vector<std::string> argv{"nft"};
        argv.insert(argv.end(), words.begin(), words.end());
        const auto result = bed_->run(bed_->app().netns, argv);
        ASSERT_TRUE(result.ok()) << result.error;
    }

    std::string reason_;
    std::unique_ptr<TestBed> bed_;
    std::unique_ptr<ScopedNamespace> inApp_;
    EventLoopDispatcher loop_;
    RecordingSocket* socket_ = nullptr;
    std::unique_ptr<ZelvoxaServices> service_;
    std::vector<PingReport> reports_;
    std::mutex mutex_;
    std::map<std::string, QString> found_;
};

#define BED_OR_SKIP(options)                                                                                           \
    do {                                                                                                               \
        if (!buildBed(options)) {                                                                                      \
            if (!HasFailure())                                                                                         \
                GTEST_SKIP() << "network namespace test bed unavailable: " << reason_;                                \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

TEST_F(FieldNetworksTest, DevicesOnBothLinksAreFoundWhenOnlyOneHoldsTheDefaultRoute)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.secondLinkDevices = 1;
    BED_OR_SKIP(options);
    runDevice(0);
    runDevice(1);
    startService();
    ASSERT_TRUE(runUntilFound({0, 1})) << "the device behind the link without the default route was not found";
    EXPECT_EQ(found(), expectedFrom({0, 1}));
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(reports_.front().outcome, Outcome::Sent);
    EXPECT_EQ(reports_.front().interfacesSent, 2);
}

TEST_F(FieldNetworksTest, ACabledDeviceIsFoundWithoutAnyDefaultRouteOverLinkLocalAddresses)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.defaultRoute = false;
    options.linkLocal = true;
    BED_OR_SKIP(options);
    runDevice(0);
    startService();
    ASSERT_TRUE(runUntilFound({0}));
    EXPECT_EQ(found(), expectedFrom({0}));
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(reports_.front().outcome, Outcome::Sent);
    EXPECT_EQ(reports_.front().interfacesSent, 1);
}

TEST_F(FieldNetworksTest, ALinkWhoseSendsFailDoesNotStopTheOther)
{
    const struct {
        std::vector<std::string> dropped;
        Outcome outcome;
        int sent;
        QString errorName;
        std::vector<int> reached;
        const char* reason;
    } cases[] = {
        {{"eth1"}, Outcome::Sent, 1, QString(), {0}, "the second link refuses, the first still pings"},
        {{"eth0"}, Outcome::Sent, 1, QString(), {1}, "the default route's link refuses, the second still pings"},
        {{"eth0", "eth1"}, Outcome::Failed, 0, QStringLiteral("EPERM"), {}, "every link refuses: the first error"},
    };
    TestBedOptions options;
    options.deviceHosts = 1;
    options.secondLinkDevices = 1;
    BED_OR_SKIP(options);
    auto first = recorderOn(0);
    auto second = recorderOn(1);
    std::unique_ptr<UdpProbe>* recorders[] = {&first, &second};
    nft({"add", "table", "ip", "korvane_test"});
    nft({"add", "chain", "ip", "korvane_test", "out", "{ type filter hook output priority 0 ; }"});
    startService();
    ASSERT_TRUE(runUntilReports(1));
    for (auto* recorder : recorders)
        ASSERT_TRUE((*recorder)->receive(5s)) << "the first ping reaches both links";

    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        nft({"flush", "chain", "ip", "korvane_test", "out"});
        for (const std::string& name : row.dropped)
            nft({"add", "rule", "ip", "korvane_test", "out", "oifname", name, "udp", "dport", "2689", "drop"});
        reports_.clear();
        service_->sendPingPackages();
        ASSERT_TRUE(runUntilReports(1));
        const PingReport& report = reports_.front();
        EXPECT_EQ(report.outcome, row.outcome);
        EXPECT_EQ(report.interfacesSent, row.sent);
        EXPECT_EQ(report.errorName, row.errorName);
        for (int d : row.reached) {
            const auto request = (*recorders[d])->receive(5s);
            ASSERT_TRUE(request) << "device " << d;
            EXPECT_EQ(request->bytes, REQUEST);
        }
    }
    nft({"flush", "chain", "ip", "korvane_test", "out"});
    // What was dropped never arrives: the next datagram at each recorder is the next ping's.
    reports_.clear();
    service_->sendPingPackages();
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(reports_.front().interfacesSent, 2);
    for (auto* recorder : recorders) {
        const auto request = (*recorder)->receive(5s);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->bytes, REQUEST);
        EXPECT_FALSE((*recorder)->receive(200ms)) << "one ping, one request per link";
    }
}

TEST_F(FieldNetworksTest, AnAddressAddedAfterStartPingsThatLinkAlone)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.secondLinkDevices = 1;
    BED_OR_SKIP(options);
    ASSERT_TRUE(bed_->ip(bed_->app().netns, {"addr", "flush", "dev", "eth1"}).ok());
    auto first = recorderOn(0);
    auto second = recorderOn(1);
    startService();
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(reports_.front().interfacesSent, 1) << "eth1 has no address yet";
    const auto firstPing = first->receive(5s);
    ASSERT_TRUE(firstPing);
    EXPECT_EQ(firstPing->from, bed_->app().address);

    ASSERT_TRUE(bed_->ip(bed_->app().netns, {"addr", "add", bed_->app().secondAddress + "/16", "dev", "eth1"}).ok());
    ASSERT_TRUE(runUntilReports(2)) << "no ping followed the new address";
    EXPECT_EQ(reports_[1].outcome, Outcome::Sent);
    EXPECT_EQ(reports_[1].interfacesSent, 1);
    const auto late = second->receive(5s);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->bytes, REQUEST);
    EXPECT_EQ(late->from, bed_->app().secondAddress);
    EXPECT_EQ(late->to, "255.255.255.255");

    // Only that link: a marker sent now is the first link's next datagram.
    const Bytes marker{'m'};
    UdpProbe(bed_->app().address, 0).sendTo(bed_->device(0).address, PORT, marker);
    const auto next = first->receive(5s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes, marker) << "the new address pinged the other link too";
    EXPECT_FALSE(second->receive(200ms)) << "one ping for one new address";
    EXPECT_EQ(socket_->binds(), 1);
}

TEST_F(FieldNetworksTest, DatagramsFromOwnAddressesOnEitherLinkAreDroppedUnread)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.secondLinkDevices = 1;
    BED_OR_SKIP(options);
    startService();
    ASSERT_TRUE(runUntilReports(1));
    const std::string own[] = {bed_->app().address, bed_->app().secondAddress};
    // The service's own requests come back on both links; replies from the
    // host itself, to either address, are no devices.
    const Bytes reply = ZelvoxaServices::packagesByte(Bytes{'p', 'i', 'n', 'g', ':', 'Z', 'V', 'X'});
    for (const std::string& from : own) {
        UdpProbe sender(from, 0);
        for (const std::string& to : own)
            sender.sendTo(to, PORT, reply);
    }
    for (const std::string& from : own)
        ASSERT_TRUE(socket_->waitForDeliveries(QString::fromStdString(from), 3, 5s)) << from;
    for (const auto& delivery : socket_->deliveries())
        EXPECT_FALSE(delivery.read) << delivery.from.toStdString() << " was read";
    EXPECT_TRUE(found().empty());
}

} // namespace

namespace {

TEST_F(FieldNetworksTest, TwoLinksOnOneLanSendTwoRequestsAndHearEachDeviceTwice)
{
    TestBedOptions options;
    options.deviceHosts = 2;
    BED_OR_SKIP(options);
    // A second link of the app host on the same switch, with an address of the same network.
    const std::string& app = bed_->app().netns;
    const std::string& sw = bed_->switchNetns();
    ASSERT_TRUE(bed_->ip(sw, {"link", "add", "p9", "type", "veth", "peer", "name", "eth9", "netns", app}).ok());
    ASSERT_TRUE(bed_->ip(sw, {"link", "set", "p9", "master", "br0", "up"}).ok());
    ASSERT_TRUE(bed_->ip(app, {"addr", "add", "10.0.0.9/8", "dev", "eth9"}).ok());
    ASSERT_TRUE(bed_->ip(app, {"link", "set", "eth9", "up"}).ok());
    runDevice(0);
    auto recorder = recorderOn(1);
    startService();
    // The link may come up after the first ping; the address-added ping covers it.
    ASSERT_TRUE(loop_.runUntil(
        [&] {
            int sent = 0;
            for (const PingReport& report : reports_)
                sent += report.interfacesSent;
            return sent >= 2;
        },
        5s));
    reports_.clear();
    while (recorder->receive(300ms)) {
    }
    const auto repliesBefore = socket_->deliveries().size();
    const QString device = QString::fromStdString(bed_->device(0).address);
    const auto fromDevice = [&] {
        const auto all = socket_->deliveries();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const auto& d) { return d.from == device; }));
    };
    const std::size_t deviceBefore = fromDevice();

    service_->sendPingPackages();
    ASSERT_TRUE(runUntilReports(1));
    EXPECT_EQ(reports_.front().interfacesSent, 2);
    std::multiset<std::string> requestsFrom;
    for (int i = 0; i < 2; ++i) {
        const auto request = recorder->receive(5s);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->bytes, REQUEST);
        requestsFrom.insert(request->from);
    }
    EXPECT_EQ(requestsFrom, (std::multiset<std::string>{bed_->app().address, "10.0.0.9"}));
    EXPECT_FALSE(recorder->receive(200ms)) << "one request per link";

    // The device answers each request; both replies name the same address.
    // Each own request comes back once, looped back; the copy heard on the
    // other link has an own source, which the kernel drops as martian.
    ASSERT_TRUE(socket_->waitForDeliveries(device, deviceBefore + 2, 5s));
    std::map<std::string, int> after;
    const auto deliveries = socket_->deliveries();
    for (std::size_t i = repliesBefore; i < deliveries.size(); ++i)
        ++after[deliveries[i].from.toStdString()];
    EXPECT_EQ(after[bed_->device(0).address], 2) << "each device answers twice";
    EXPECT_EQ(after[bed_->app().address], 1);
    EXPECT_EQ(after["10.0.0.9"], 1);
    EXPECT_EQ(found(), expectedFrom({0})) << "one address, however often it answers";
}

} // namespace
