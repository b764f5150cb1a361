// The real executable on networks as technicians have them, read back from
// outside through the accessibility bus (status_rows.py): what it lists and
// what its status line says.

#include "support/testbed/Desktop.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedGTest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using korvane::testbed::TestBed;

namespace {

// What the driver saw at the end of one of its steps.
struct Seen {
    std::vector<std::string> rows;   // "name, address"
    std::vector<std::string> labels; // every label's accessible name
};

struct DriverReport {
    std::vector<Seen> steps;
    std::string error;       // the driver's, or why there is no report
    int korvaneStatus = -1;
};

std::vector<std::string> texts(const QJsonValue& value)
{
    std::vector<std::string> list;
    for (const auto& item : value.toArray())
        list.push_back(item.toString().toStdString());
    return list;
}

std::string utf8(const char16_t* text)
{
    return QString::fromUtf16(text).toStdString();
}

const std::string Found1 = utf8(u"T\u00ECm th\u1EA5y 1 thi\u1EBFt b\u1ECB");
const std::string Found2 = utf8(u"T\u00ECm th\u1EA5y 2 thi\u1EBFt b\u1ECB");
const std::string NoneFound = utf8(u"Kh\u00F4ng t\u00ECm th\u1EA5y thi\u1EBFt b\u1ECB n\u00E0o. N\u1EBFu m\u00E1y c\u00F3 "
                                   u"t\u01B0\u1EDDng l\u1EEDa, h\u00E3y cho ph\u00E9p g\u00F3i UDP \u0111\u1EBFn c\u1ED5ng 2689.");
const std::string PortInUse = utf8(u"C\u1ED5ng UDP 2689 \u0111ang \u0111\u01B0\u1EE3c ch\u01B0\u01A1ng tr\u00ECnh kh\u00E1c "
                                   u"s\u1EED d\u1EE5ng");

class FieldNetworkTest : public testing::Test {
protected:
    // One simulated device per entry, each from its host's own address.
    void startDevice(int host, const std::string& name)
    {
        startDeviceSimulator(*bed, bed->device(host).netns,
                             {"--http-port", "0", "--device", bed->device(host).address + "=" + name});
    }

    std::string row(int host, const std::string& name) const { return name + ", " + bed->device(host).address; }

    // Runs the driver on the app host; it bounds itself at 120 s and reports,
    // the command gets more so that a slow run still ends with that report.
    DriverReport drive(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{"/usr/bin/python3", STATUS_DRIVER, "--korvane", KORVANE_EXECUTABLE, "--timeout",
                                      "120"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto result = bed->run(bed->app().netns, korvane::testbed::onOwnDesktop(argv), 180s);
        const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
        const QJsonObject json = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
        DriverReport report;
        if (json.isEmpty()) {
            report.error = "no report (status " + std::to_string(result.status) + "): " + result.output + result.error;
            return report;
        }
        for (const auto& step : json.value("steps").toArray())
            report.steps.push_back({texts(step.toObject().value("rows")), texts(step.toObject().value("labels"))});
        report.error = json.value("error").toString().toStdString();
        if (!report.error.empty())
            report.error += "\n" + result.error;
        report.korvaneStatus = json.value("korvane_status").toInt(-1);
        return report;
    }

    std::unique_ptr<TestBed> bed;
};

// For a failure: what the driver saw last.
std::string lastSeen(const DriverReport& report)
{
    if (report.steps.empty())
        return "nothing seen";
    std::string text = "labels:";
    for (const auto& label : report.steps.back().labels)
        text += " [" + label + "]";
    text += " rows:";
    for (const auto& row : report.steps.back().rows)
        text += " [" + row + "]";
    return text;
}

std::string commandName(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

// Another program holds the port: the status names the port and the program;
// once that program has ended, a refresh binds and finds the device.
TEST_F(FieldNetworkTest, APortHeldByAnotherProgramIsNamedAndARefreshAfterItEndsFindsTheDevice)
{
    KORVANE_TESTBED_OR_SKIP(bed, korvane::testbed::TestBedOptions{});
    startDevice(0, "tamble");
    korvane::testbed::ProcessOptions ready;
    ready.readyPipe = true;
    // No SO_REUSEADDR: a plain program on the port, as a user would run one.
    auto& holder = bed->spawn(bed->app().netns,
                              {"/usr/bin/python3", "-c",
                               "import os, signal, socket\n"
                               "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                               "s.bind(('0.0.0.0', 2689))\n"
                               "os.write(3, b'r')\n"
                               "signal.pause()\n"},
                              ready);
    ASSERT_TRUE(holder.waitReady(10s)) << holder.standardError();
    const std::string held = PortInUse + " (" + commandName(holder.pid()) + ", PID " + std::to_string(holder.pid()) + ").";

    const auto report = drive({"--rows", "0", "--status", held, "--end-pid", std::to_string(holder.pid()),
                               "--rows-after", "1", "--status-after", Found1});
    EXPECT_EQ(report.error, "") << lastSeen(report);
    ASSERT_EQ(report.steps.size(), 2u) << report.error;
    EXPECT_EQ(report.steps[0].rows, std::vector<std::string>{}) << "nothing is received while the port is held";
    EXPECT_EQ(report.steps[1].rows, std::vector<std::string>{row(0, "tamble")});
    EXPECT_EQ(report.korvaneStatus, 0);
}

// A host firewall that drops new inbound UDP drops the devices' replies: they
// come from the device's own address, which matches no connection of the
// broadcast. Nothing is listed and the status says what to allow.
TEST_F(FieldNetworkTest, AFirewallThatDropsTheRepliesLeavesTheListEmptyAndSaysWhatToAllow)
{
    KORVANE_TESTBED_OR_SKIP(bed, korvane::testbed::TestBedOptions{});
    startDevice(0, "tamble");
    // The device's replies are counted apart, to show that they came and were dropped.
    const auto firewall = korvane::testbed::runCommand(
        {korvane::testbed::ipCommand(), "netns", "exec", bed->app().netns, "nft", "-f", "-"}, 10s,
        "table inet korvane_firewall {\n"
        "  chain input {\n"
        "    type filter hook input priority filter; policy accept;\n"
        "    ct state established,related accept\n"
        "    ip saddr " + bed->device(0).address + " meta l4proto udp ct state new counter drop\n"
        "    meta l4proto udp ct state new drop\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(firewall.ok()) << firewall.error;

    const auto report = drive({"--rows", "0", "--status", NoneFound});
    EXPECT_EQ(report.error, "") << lastSeen(report);
    ASSERT_EQ(report.steps.size(), 1u) << report.error;
    EXPECT_EQ(report.steps[0].rows, std::vector<std::string>{});
    EXPECT_EQ(report.korvaneStatus, 0);

    // The reply came and the firewall took it: the list is empty for that reason.
    const auto counted = bed->run(bed->app().netns, {"nft", "list", "chain", "inet", "korvane_firewall", "input"});
    ASSERT_TRUE(counted.ok()) << counted.error;
    EXPECT_EQ(counted.output.find("counter packets 0 "), std::string::npos) << counted.output;
}

// A laptop on one network for the internet and cabled to the devices' switch:
// the ping leaves on both links, so the devices on the link without the
// default route answer too.
TEST_F(FieldNetworkTest, DevicesOnALinkWithoutTheDefaultRouteAreListedWithThoseOnTheOther)
{
    korvane::testbed::TestBedOptions options;
    options.deviceHosts = 1;
    options.secondLinkDevices = 1;
    KORVANE_TESTBED_OR_SKIP(bed, options);
    ASSERT_EQ(bed->device(1).link, 1) << "the second device hangs off the second switch";
    const auto routes = bed->ip(bed->app().netns, {"-4", "route", "show", "default"});
    ASSERT_TRUE(routes.ok()) << routes.error;
    ASSERT_NE(routes.output.find("dev eth0"), std::string::npos) << routes.output;
    ASSERT_EQ(routes.output.find(bed->app().secondInterface), std::string::npos) << routes.output;
    startDevice(0, "tamble");
    startDevice(1, "vispen");

    // A history of its own, empty: each device is new on its own link's site.
    const auto report = drive({"--rows", "2", "--status", Found2 + utf8(u" \u00B7 2 m\u1EDBi")});
    EXPECT_EQ(report.error, "") << lastSeen(report);
    ASSERT_EQ(report.steps.size(), 1u) << report.error;
    const auto& rows = report.steps[0].rows;
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), (std::set<std::string>{row(0, "tamble"), row(1, "vispen")}));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(report.korvaneStatus, 0);
}

// A laptop cabled straight to a device: link-local addresses and no default
// route anywhere, where a broadcast without a chosen interface cannot leave.
TEST_F(FieldNetworkTest, ADeviceCabledWithoutAnyDefaultRouteIsListed)
{
    korvane::testbed::TestBedOptions options;
    options.deviceHosts = 1;
    options.defaultRoute = false;
    options.linkLocal = true;
    KORVANE_TESTBED_OR_SKIP(bed, options);
    const auto routes = bed->ip(bed->app().netns, {"-4", "route", "show", "default"});
    ASSERT_TRUE(routes.ok()) << routes.error;
    ASSERT_EQ(routes.output, "") << "no default route";
    ASSERT_EQ(bed->app().address.rfind("169.254.", 0), 0u) << bed->app().address;
    startDevice(0, "ruskel<Tủ điện>");

    const auto report = drive({"--rows", "1", "--status", Found1});
    EXPECT_EQ(report.error, "") << lastSeen(report);
    ASSERT_EQ(report.steps.size(), 1u) << report.error;
    EXPECT_EQ(report.steps[0].rows, std::vector<std::string>{row(0, utf8(u"T\u1EE7 \u0111i\u1EC7n"))});
    EXPECT_EQ(report.korvaneStatus, 0);
}
