// One simulator process playing a thousand devices on one host, all found by
// one ping of the real service.

#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "services/common/ZelvoxaServices.h"
#include "support/testbed/ScopedNamespace.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedGTest.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace korvane::platform;
using namespace korvane::testbed;
using namespace std::chrono_literals;
using KeServices::Common::ZelvoxaServices;

namespace {

constexpr int DEVICES = 1000;

TEST(ManyDevices, AThousandDevicesOfOneProcessAreAllReportedForOnePing)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.aliasesPerDevice = DEVICES - 1;
    std::unique_ptr<TestBed> bed;
    KORVANE_TESTBED_OR_SKIP(bed, options);

    const Host& host = bed->device(0);
    std::vector<std::string> addresses{host.address};
    addresses.insert(addresses.end(), host.aliases.begin(), host.aliases.end());
    std::map<QString, QString> expected;
    // Spread like independent devices; one burst of a thousand can overrun the
    // kernel's queues on a loaded machine, which is no fault of the receiver.
    std::vector<std::string> argv{"--http-port", "0", "--spread", "250"};
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string name = "ZVX-" + std::to_string(i) + "<Thiết bị " + std::to_string(i) + ">";
        argv.insert(argv.end(), {"--device", addresses[i] + "=" + name});
        expected[QString::fromStdString(addresses[i])] = QString::fromStdString(name) + QChar(0);
    }
    startDeviceSimulator(*bed, host.netns, argv);
    ASSERT_FALSE(HasFailure());

    ScopedNamespace inApp(bed->app().netns);
    EventLoopDispatcher loop;
    std::mutex mutex;
    std::map<QString, QString> found;
    int events = 0;
    auto service = std::make_unique<ZelvoxaServices>(std::make_unique<UdpDatagramSocket>(),
                                                     std::make_shared<LinuxNetworkInformation>());
    service->add_DeviceFound([&](const QString& ip, const QString& name) {
        {
            std::lock_guard lock(mutex);
            found[ip] = name;
            ++events;
        }
        loop.RunAsync(DispatchPriority::Normal, [] {});
    });
    const bool all = loop.runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return found.size() == expected.size();
        },
        10s);
    service.reset();
    loop.drain();

    std::lock_guard lock(mutex);
    EXPECT_TRUE(all) << found.size() << " of " << DEVICES << " devices reported";
    EXPECT_EQ(found, expected);
    EXPECT_EQ(events, DEVICES) << "one event per device and ping";
}

} // namespace
