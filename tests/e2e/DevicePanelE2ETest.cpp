// What the real window tells of each kind of device, read from outside
// through the accessibility bus (device_panels.py): each row's accessible
// description and the selected device's panel, before and after the route
// that the panel offers is added and a device answers under a new name.
//
// With KORVANE_PANEL_PICTURES=FOLDER the driver also writes a picture of the
// panel of each kind of device there (scripts/screenshot does, for docs/).

#include "libs/CsvReader.h"
#include "support/testbed/Desktop.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedGTest.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using korvane::testbed::TestBed;

namespace {

// In no subnet of the app host, which has no default route either.
const std::string Foreign = "192.168.1.100";
// On both switches.
const std::string Shared = "10.78.0.11";

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The lines a run may vary: the console's time, the order two links answered
// in. The history's «mới» mark is for the history's own tests to check.
std::string steady(const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral(" · mới"), QString());
    line.replace(QRegularExpression(QStringLiteral(" sau \\d+ ms")), QStringLiteral(" sau N ms"));
    line.replace(QStringLiteral("eth1 và eth0"), QStringLiteral("eth0 và eth1"));
    return utf8(line);
}

std::vector<std::string> steadyLines(const QJsonValue& value)
{
    std::vector<std::string> lines;
    for (const QJsonValue& line : value.toArray())
        lines.push_back(steady(line.toString()));
    return lines;
}

// The first block of the IEEE registry and its organisation, as ieee-data ships it.
struct Registered {
    std::string mac;
    std::string organisation;
};

std::optional<Registered> firstRegisteredBlock()
{
    QFile registry(QStringLiteral("/usr/share/ieee-data/oui.csv"));
    if (!registry.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray rows = registry.readAll();
    KeLibs::CsvReader reader(rows);
    std::vector<QByteArray> fields;
    if (!reader.next(fields) || !reader.next(fields) || fields.size() < 3) // the header, then the first block
        return std::nullopt;
    const std::string block = fields[1].toLower().toStdString();
    return Registered{block.substr(0, 2) + ":" + block.substr(2, 2) + ":" + block.substr(4, 2) + ":00:00:01",
                      fields[2].trimmed().toStdString()};
}

// One device host per device, each with a MAC address of its own, as the
// history tells devices apart by it:
//   dev1..dev3  10.K.0.1: answers (a registered MAC address), refuses, stalls
//   dev4        10.78.0.11, also on the second switch's dev7
//   dev5        10.5.0.1, which answers again under a new name
//   dev6        192.168.1.100, outside the app's subnets
class DevicePanelE2ETest : public testing::Test {
protected:
    void SetUp() override
    {
        korvane::testbed::ignoreUninstrumentedLibrariesUnderTsan();
        korvane::testbed::TestBedOptions options;
        options.deviceHosts = 6;
        options.secondLinkDevices = 1;
        options.defaultRoute = false;
        KORVANE_TESTBED_OR_SKIP(bed, options);
        const auto block = firstRegisteredBlock();
        ASSERT_TRUE(block) << "ieee-data (scripts/setup) gives the maker of a registered MAC address";
        registered = *block;

        ip(bed->device(0).netns, {"link", "set", "dev", "eth0", "address", registered.mac});
        for (const int host : {3, 6})
            ip(bed->device(host).netns, {"addr", "add", Shared + "/24", "dev", "eth0"});
        const auto& far = bed->device(5);
        ip(far.netns, {"addr", "add", Foreign + "/24", "dev", "eth0"});
        // It never asks for the app's MAC address, so that the app never learns its own.
        ip(far.netns, {"neigh", "replace", bed->app().address, "lladdr", macOf(bed->app().netns), "dev", "eth0",
                       "nud", "permanent"});

        const auto at = [&](int host) { return bed->device(host).address; };
        startDeviceSimulator(*bed, bed->device(0).netns, {"--device", at(0) + "=tamble<Sảnh>"});
        startDeviceSimulator(*bed, bed->device(1).netns,
                             {"--device", at(1) + "=ruskel<Kho>", "--console", at(1) + "=refuse"});
        startDeviceSimulator(*bed, bed->device(2).netns,
                             {"--device", at(2) + "=ruskel<Mái>", "--console", at(2) + "=stall"});
        startDeviceSimulator(*bed, bed->device(3).netns, {"--device", Shared + "=vispen<Tủ điện>"});
        renamed = &startDeviceSimulator(*bed, bed->device(4).netns, {"--device", at(4) + "=ruskel<Cổng cũ>"});
        startDeviceSimulator(*bed, far.netns, {"--device", Foreign + "=vispen<Xưởng>"});
        startDeviceSimulator(*bed, bed->device(6).netns, {"--device", Shared + "=vispen<Tủ điện 2>"});
    }

    void ip(const std::string& netns, const std::vector<std::string>& args) const
    {
        const auto result = bed->ip(netns, args);
        ASSERT_TRUE(result.ok()) << result.error;
    }

    std::string macOf(const std::string& netns) const
    {
        // "eth0@if7  UP  aa:bb:cc:dd:ee:ff <BROADCAST,...>"
        std::istringstream fields(bed->ip(netns, {"-br", "link", "show", "eth0"}).output);
        std::string name, state, mac;
        fields >> name >> state >> mac;
        return mac;
    }

    std::unique_ptr<TestBed> bed;
    Registered registered;
    korvane::testbed::Process* renamed = nullptr;
};

// A row as the driver read it: its accessible description and the panel's lines.
struct Reading {
    std::string row;         // the row's accessible name
    std::string description; // with the console's time as N
    std::vector<std::string> panel;
    const char* reason;
};

TEST_F(DevicePanelE2ETest, EachRowAndPanelTellWhatTheDeviceIsWhereItIsAndHowItsConsoleAnswered)
{
    const auto at = [&](int host) { return bed->device(host).address; };
    const auto& moved = bed->device(4);
    const std::string oldRow = "Cổng cũ, " + moved.address;
    const std::string newRow = "Cổng mới, " + moved.address;
    const std::string foreignRow = "Xưởng, " + Foreign;
    const std::string again = korvane::testbed::ipCommand() + " netns exec " + moved.netns + " " + ZELVOXA_DEVICE
        + " --device '" + moved.address + "=ruskel<Cổng mới>'";
    std::vector<std::string> argv{"/usr/bin/python3", PANEL_DRIVER, "--korvane", KORVANE_EXECUTABLE, "--rows", "7",
                                  "--foreign", Foreign, "--renamed-pid", std::to_string(renamed->pid()), "--again",
                                  again, "--after", foreignRow, "--after", newRow, "--timeout", "150"};
    if (const char* folder = std::getenv("KORVANE_PANEL_PICTURES")) {
        argv.insert(argv.end(), {"--pictures", folder, "--picture", "Sảnh, " + at(0) + "=panel-device.png",
                                 "--picture", foreignRow + "=panel-outside-subnet.png", "--picture",
                                 "Tủ điện, " + Shared + "=panel-shared-address.png", "--picture",
                                 newRow + "=panel-renamed.png"});
    }
    const auto result = bed->run(bed->app().netns, korvane::testbed::onOwnDesktop(argv), 210s);
    const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
    ASSERT_FALSE(report.isEmpty()) << "no report (status " << result.status << "): " << result.output << result.error;
    EXPECT_FALSE(report.contains("error")) << utf8(report.value("error").toString()) << "\n" << output.toStdString();

    const auto mac = [&](int host) { return "Địa chỉ MAC " + macOf(bed->device(host).netns); };
    const std::string random = "Nhà sản xuất địa chỉ MAC ngẫu nhiên hoặc tự đặt";
    const std::string maker = "Nhà sản xuất " + registered.organisation;
    const std::string foreignNote = "Thiết bị ở ngoài mạng con của máy (eth0: 10.0.0.0/8). Để mở trang quản trị, "
                                    "thêm tạm một đường đi:";
    const std::string addRoute = "sudo ip route add " + Foreign + "/32 dev eth0";
    const std::vector<Reading> first{
        {"Sảnh, " + at(0), at(0) + " · Trả lời HTTP 200 sau N ms",
         {"Tên hiển thị Sảnh", "Tên thiết bị tamble", "Địa chỉ " + at(0), "Địa chỉ MAC " + registered.mac,
          maker, "Giao diện mạng eth0", "Trang quản trị Trả lời HTTP 200 sau N ms"},
         "an ordinary device: its registered maker, its console's answer"},
        {"Kho, " + at(1), at(1) + " · Từ chối kết nối",
         {"Tên hiển thị Kho", "Tên thiết bị ruskel", "Địa chỉ " + at(1), mac(1), random, "Giao diện mạng eth0", "Trang quản trị Từ chối kết nối"},
         "a console that refuses"},
        {"Mái, " + at(2), at(2) + " · Không trả lời sau 2 giây",
         {"Tên hiển thị Mái", "Tên thiết bị ruskel", "Địa chỉ " + at(2), mac(2), random, "Giao diện mạng eth0", "Trang quản trị Không trả lời sau 2 giây"},
         "a console that stalls"},
        {"Tủ điện, " + Shared, Shared + " · Trả lời HTTP 200 sau N ms · Địa chỉ trùng trên eth0 và eth1",
         {"Tên hiển thị Tủ điện", "Tên thiết bị vispen", "Địa chỉ " + Shared, mac(3), random, "Giao diện mạng eth0", "Trang quản trị Trả lời HTTP 200 sau N ms",
          "Địa chỉ trùng trên eth0 và eth1. Trình duyệt sẽ mở thiết bị trên eth0."},
         "one address on two links, the one the route reaches"},
        {"Tủ điện 2, " + Shared,
         Shared + " · Trả lời HTTP 200 sau N ms · ngoài mạng con của máy · Địa chỉ trùng trên eth0 và eth1",
         {"Tên hiển thị Tủ điện 2", "Tên thiết bị vispen", "Địa chỉ " + Shared,
          mac(6), random, "Giao diện mạng eth1", "Trang quản trị Trả lời HTTP 200 sau N ms",
          "Địa chỉ trùng trên eth0 và eth1. Trình duyệt sẽ mở thiết bị trên eth0.",
          "Thiết bị ở ngoài mạng con của máy (eth1: 172.16.0.0/16). Để mở trang quản trị, thêm tạm một đường đi:",
          "sudo ip route add " + Shared + "/32 dev eth1",
          "Gỡ đường đi khi xong sudo ip route del " + Shared + "/32 dev eth1", "[Chép lệnh]"},
         "the same address on the other link, outside its subnet: the check reached the first link's device"},
        {oldRow, moved.address + " · Trả lời HTTP 200 sau N ms",
         {"Tên hiển thị Cổng cũ", "Tên thiết bị ruskel", "Địa chỉ " + moved.address, mac(4), random, "Giao diện mạng eth0", "Trang quản trị Trả lời HTTP 200 sau N ms"},
         "the device before it is renamed"},
        {foreignRow, Foreign + " · Không tới được (ENETUNREACH) · ngoài mạng con của máy",
         {"Tên hiển thị Xưởng", "Tên thiết bị vispen", "Địa chỉ " + Foreign, "Địa chỉ MAC —",
          "Nhà sản xuất —", "Giao diện mạng eth0", "Trang quản trị Không tới được (ENETUNREACH)",
          foreignNote, addRoute, "Gỡ đường đi khi xong sudo ip route del " + Foreign + "/32 dev eth0",
          "[Chép lệnh]"},
         "outside the subnets, unreachable, and no neighbour entry: no MAC address, no maker"},
    };
    const QJsonObject seen = report.value("first").toObject();
    for (const Reading& expected : first) {
        SCOPED_TRACE(expected.reason);
        const QJsonObject row = seen.value(QString::fromStdString(expected.row)).toObject();
        ASSERT_FALSE(row.isEmpty()) << expected.row << " was not read";
        EXPECT_EQ(steady(row.value("description").toString()), expected.description);
        EXPECT_EQ(steadyLines(row.value("panel")), expected.panel);
    }
    EXPECT_EQ(seen.size(), static_cast<qsizetype>(first.size())) << "one row per address and link";

    EXPECT_EQ(utf8(report.value("clipboard").toString()), addRoute) << "«Chép lệnh» copies the command";
    EXPECT_EQ(report.value("route_added"), QJsonValue(true)) << utf8(report.value("route_added").toString());

    // The route mends the console check, not the subnet; the new name shows in
    // the row, the panel names the former one.
    const QJsonObject after = report.value("after").toObject();
    const QJsonObject routed = after.value(QString::fromStdString(foreignRow)).toObject();
    EXPECT_EQ(steady(routed.value("description").toString()),
              Foreign + " · Trả lời HTTP 200 sau N ms · ngoài mạng con của máy");
    const auto routedPanel = steadyLines(routed.value("panel"));
    EXPECT_NE(std::find(routedPanel.begin(), routedPanel.end(), "Trang quản trị Trả lời HTTP 200 sau N ms"),
              routedPanel.end());
    EXPECT_NE(std::find(routedPanel.begin(), routedPanel.end(), foreignNote), routedPanel.end());
    EXPECT_NE(std::find(routedPanel.begin(), routedPanel.end(), addRoute), routedPanel.end());

    const QJsonObject renamedRow = after.value(QString::fromStdString(newRow)).toObject();
    EXPECT_EQ(steadyLines(renamedRow.value("panel")),
              (std::vector<std::string>{"Tên hiển thị Cổng mới", "Tên thiết bị ruskel",
                                        "Địa chỉ " + moved.address, mac(4), random,
                                        "Giao diện mạng eth0", "Trang quản trị Trả lời HTTP 200 sau N ms",
                                        "Trước đây: Cổng cũ"}));
    const auto rowsAfter = steadyLines(report.value("rows_after"));
    EXPECT_EQ(std::count(rowsAfter.begin(), rowsAfter.end(), newRow), 1);
    EXPECT_EQ(std::count(rowsAfter.begin(), rowsAfter.end(), oldRow), 0) << "the row took the new name";
    EXPECT_EQ(report.value("korvane_status"), QJsonValue(0)) << result.error;
}

} // namespace
