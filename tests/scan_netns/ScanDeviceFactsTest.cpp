// What korvane-scan tells of each device beyond its reply, against the
// simulator in the bed: its MAC address and maker, the link, and whether
// the link's subnets hold it.

#include "libs/CsvReader.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedGTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace korvane::testbed;
using namespace std::chrono_literals;

namespace {

struct Listed {
    std::string address, name, interface, mac, vendor, subnet; // "null" for a JSON null
    friend bool operator==(const Listed&, const Listed&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Listed& l)
    {
        return out << l.address << " " << l.name << " " << l.interface << " " << l.mac << " " << l.vendor << " "
                   << l.subnet;
    }
};

// The simulator on a host of the bed, once it listens; no console.
Process& startSimulator(TestBed& bed, const std::string& netns, std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), {"--http-port", "0"});
    return startDeviceSimulator(bed, netns, std::move(arguments));
}

std::string textOf(const QJsonValue& value)
{
    return value.isNull() ? "null" : value.toString().toStdString();
}

class ScanDeviceFactsTest : public ::testing::Test {
protected:
    void build(TestBedOptions options) { KORVANE_TESTBED_OR_SKIP(bed_, options); }

    void ip(const std::string& netns, const std::vector<std::string>& args) const
    {
        const auto result = bed_->ip(netns, args);
        ASSERT_TRUE(result.ok()) << result.error;
    }

    std::string macOf(const std::string& netns) const
    {
        // "eth0@if7  UP  aa:bb:cc:dd:ee:ff <BROADCAST,...>"
        std::istringstream fields(bed_->ip(netns, {"-br", "link", "show", "eth0"}).output);
        std::string name, state, mac;
        fields >> name >> state >> mac;
        return mac;
    }

    // The devices of one run, sorted by interface: two links answer in either order.
    std::vector<Listed> scan() const
    {
        const CommandResult result =
            bed_->run(bed_->app().netns, {KORVANE_SCAN, "--timeout", "1", "--format", "json", "-v"}, 30s);
        EXPECT_EQ(result.status, 0) << result.error;
        EXPECT_EQ(result.error.find("already listed"), std::string::npos) << result.error;
        std::vector<Listed> devices;
        for (const QJsonValue& entry : QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).array()) {
            const QJsonObject device = entry.toObject();
            devices.push_back({textOf(device[QStringLiteral("address")]), textOf(device[QStringLiteral("name")]),
                               textOf(device[QStringLiteral("interface")]), textOf(device[QStringLiteral("mac")]),
                               textOf(device[QStringLiteral("vendor")]), textOf(device[QStringLiteral("subnet")])});
        }
        std::sort(devices.begin(), devices.end(), [](const Listed& a, const Listed& b) { return a.interface < b.interface; });
        return devices;
    }

    std::unique_ptr<TestBed> bed_;
};

TEST_F(ScanDeviceFactsTest, TheMacAddressIsTheDevicesOwnAndARegisteredOneNamesItsMaker)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    build(options);
    const Host& device = bed_->device(0);
    startSimulator(*bed_, device.netns, {"--device", device.address + "=tamble<Sảnh>"});

    // A veth's address is random, locally administered: no maker to look up.
    EXPECT_EQ(scan(), (std::vector<Listed>{{device.address, "Sảnh", "eth0", macOf(device.netns), "null", "local"}}));

    QFile registry(QStringLiteral("/usr/share/ieee-data/oui.csv"));
    if (!registry.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "ieee-data is not installed: no maker to expect";
    const QByteArray rows = registry.readAll();
    KeLibs::CsvReader reader(rows);
    std::vector<QByteArray> fields;
    reader.next(fields); // the header
    ASSERT_TRUE(reader.next(fields) && fields.size() >= 3);
    const std::string block = fields[1].toLower().toStdString();
    const std::string registered = block.substr(0, 2) + ":" + block.substr(2, 2) + ":" + block.substr(4, 2) + ":00:00:01";

    ip(device.netns, {"link", "set", "dev", "eth0", "address", registered});
    // Both forget each other, so that the device asks for us again.
    ip(device.netns, {"neigh", "flush", "dev", "eth0"});
    ip(bed_->app().netns, {"neigh", "flush", "dev", "eth0"});
    EXPECT_EQ(scan(), (std::vector<Listed>{{device.address, "Sảnh", "eth0", registered,
                                            fields[2].trimmed().toStdString(), "local"}}));
}

// A device at its factory address on the cable of a host in another subnet:
// it hears the broadcast and answers, but the host has no route to it.
TEST_F(ScanDeviceFactsTest, ADeviceOutsideTheLinksSubnetsIsForeign)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.defaultRoute = false;
    build(options);
    const Host& device = bed_->device(0);
    ip(bed_->app().netns, {"addr", "flush", "dev", "eth0"});
    ip(bed_->app().netns, {"addr", "add", "10.77.0.1/24", "dev", "eth0"});
    ip(device.netns, {"addr", "flush", "dev", "eth0"});
    ip(device.netns, {"addr", "add", "192.168.1.100/24", "dev", "eth0"});
    ip(device.netns, {"route", "add", "default", "dev", "eth0"});
    startSimulator(*bed_, device.netns, {"--device", "192.168.1.100=vispen<Xưởng>"});

    const Listed foreign{"192.168.1.100", "Xưởng", "eth0", macOf(device.netns), "null", "foreign"};
    EXPECT_EQ(scan(), std::vector<Listed>{foreign});
    // A route makes it reachable, not part of the subnet.
    ip(bed_->app().netns, {"route", "add", "192.168.1.100/32", "dev", "eth0"});
    EXPECT_EQ(scan(), std::vector<Listed>{foreign});
}

TEST_F(ScanDeviceFactsTest, OneAddressOnTwoLinksIsTwoDevices)
{
    TestBedOptions options;
    options.deviceHosts = 1;
    options.secondLinkDevices = 1;
    build(options);
    for (const auto& [index, name] : {std::pair{0, "tamble<Sảnh>"}, std::pair{1, "vispen<Kho>"}}) {
        const Host& host = bed_->device(index);
        ip(host.netns, {"addr", "add", "10.78.0.11/24", "dev", "eth0"});
        startSimulator(*bed_, host.netns, {"--device", std::string("10.78.0.11=") + name});
    }
    EXPECT_EQ(scan(), (std::vector<Listed>{
                          {"10.78.0.11", "Sảnh", "eth0", macOf(bed_->device(0).netns), "null", "local"},
                          {"10.78.0.11", "Kho", "eth1", macOf(bed_->device(1).netns), "null", "foreign"},
                      }));
}

} // namespace
