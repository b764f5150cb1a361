// The real executable's first window under X servers of the sizes people use,
// in the light and a dark palette, read back through the accessibility bus
// (window_layout.py) once a device with a note of several lines is selected:
// the window fits the screen, every shown control lies inside it and over no
// other, the panel's fields show, and the console button shows without
// scrolling.

#include "support/testbed/Desktop.h"
#include "tests/support/TestBedGTest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace testbed = korvane::testbed;

namespace {

struct Screen {
    const char* why;
    const char* size;
    const char* scale;
    const char* palette;
};

void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.why;
}

const Screen Screens[] = {
    {"phone, light: the first window once opened at 480x720 off this screen", "360x640", "1", "light"},
    {"the first window's own size, light", "480x720", "1", "light"},
    {"the smallest square, dark", "360x360", "1", "dark"},
    {"phone, dark", "360x640", "1", "dark"},
    {"laptop, light", "1280x800", "1", "light"},
    {"laptop, dark", "1280x800", "1", "dark"},
    {"3840x2160 at scale 2, light: extents come in Qt's pixels", "3840x2160", "2", "light"},
    {"3840x2160 at scale 2, dark", "3840x2160", "2", "dark"},
    {"1280x800 at scale 2, light: a logical 640x400", "1280x800", "2", "light"},
    {"800x480 landscape, dark", "800x480", "1", "dark"},
};

// As long as a note is that still takes no more room.
constexpr const char* Note = "Tủ điện tầng 2\nMật khẩu ở sổ kỹ thuật\nĐổi pin tháng 6\nGọi anh Tư khi hỏng";

class WindowLayoutE2ETest : public testing::TestWithParam<Screen> {
protected:
    void SetUp() override
    {
        testbed::TestBedOptions options;
        options.deviceHosts = 1;
        options.aliasesPerDevice = 2;
        KORVANE_TESTBED_OR_SKIP(bed, options);
        const auto& device = bed->device(0);
        testbed::ProcessOptions ready;
        ready.readyPipe = true;
        auto& simulator = bed->spawn(device.netns,
                                     {ZELVOXA_DEVICE, "--http-port", "0", "--ready-fd", "3", "--device",
                                      device.address + "=tamble<Phòng khách>", "--device",
                                      device.aliases.at(0) + "=ruskel-02", "--device",
                                      device.aliases.at(1) + "=vispen<Nhà kho>"},
                                     ready);
        ASSERT_TRUE(simulator.waitReady(10s)) << simulator.standardError();
    }

    std::unique_ptr<testbed::TestBed> bed;
};

} // namespace

TEST_P(WindowLayoutE2ETest, TheFirstWindowFitsAndShowsEveryControlWhole)
{
    const Screen& screen = GetParam();
    const auto result = bed->run(bed->app().netns,
                                 testbed::onOwnDesktop({"env", std::string("QT_SCALE_FACTOR=") + screen.scale,
                                                        "/usr/bin/python3", LAYOUT_DRIVER, "--korvane",
                                                        KORVANE_EXECUTABLE, "--rows", "3", "--palette",
                                                        screen.palette, "--note", Note, "--timeout", "90"},
                                                       std::string(screen.size) + "x24"),
                                 150s);
    ASSERT_EQ(result.status, 0) << result.error;
    const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
    ASSERT_FALSE(report.isEmpty()) << result.output << result.error;
    ASSERT_FALSE(report.contains("error")) << report.value("error").toString().toStdString() << "\n" << result.error;

    const auto clipped = report.value("clipped").toArray();
    EXPECT_TRUE(clipped.isEmpty()) << QJsonDocument(clipped).toJson().toStdString();
    const auto overlapping = report.value("overlapping").toArray();
    EXPECT_TRUE(overlapping.isEmpty()) << QJsonDocument(overlapping).toJson().toStdString();
    const auto shown = report.value("shown").toArray();
    for (const char* control : {"Thông tin thiết bị", "Ghi chú", "Tên mạng", "Mở trang quản trị"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(control))) << control << " shows, in sight";
    const auto window = report.value("window").toArray();
    const auto console = report.value("console").toArray();
    ASSERT_EQ(window.size(), 4);
    ASSERT_EQ(console.size(), 4);
    EXPECT_GT(console.at(2).toInt(), 0) << "the console button has an area";
    EXPECT_LE(console.at(1).toInt() + console.at(3).toInt(), window.at(1).toInt() + window.at(3).toInt())
        << "the console button ends inside the window, with no scrolling";
    EXPECT_EQ(report.value("korvane_status").toInt(-1), 0) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowLayoutE2ETest, testing::ValuesIn(Screens),
                         [](const auto& info) { return std::to_string(info.index); });
