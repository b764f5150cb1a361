// korvane as a Wayland client of a real compositor (Weston), inside the
// namespace test bed, driven from outside by wayland_e2e.py.

#include "support/testbed/Desktop.h"
#include "tests/support/TestBedGTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using korvane::testbed::TestBed;

namespace {

const std::string DeviceName = "tamble Phòng khách";

// The driver bounds its whole run and reports; the command gets more (X
// server, session bus, Weston's and korvane's end), so that a slow run still
// ends with that report. Bounds, not waits.
constexpr auto DriverBound = 180s;
constexpr auto RunBound = DriverBound + 60s;

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

QJsonArray size(int width, int height)
{
    return QJsonArray{width, height};
}

class WaylandE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korvane::testbed::ignoreUninstrumentedLibrariesUnderTsan();
#if defined(__SANITIZE_THREAD__)
        // Since the panel holds text fields, the sanitizer ends korvane under
        // Wayland at the console's launch ("starting new threads after
        // multi-threaded fork"). The launch forks and execs the desktop's
        // handler and runs none of our code between the two.
        ::setenv("TSAN_OPTIONS", (std::string(std::getenv("TSAN_OPTIONS")) + " die_after_fork=0").c_str(), 1);
#endif
#if defined(__SANITIZE_ADDRESS__)
        // Qt's Wayland plugin keeps its display's and keyboard's memory until
        // exit and is unloaded before the leak check, which then cannot even
        // name it. Memory errors are still caught; korvane's own leaks are
        // the other tests' to find, on X and offscreen.
        ::setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
#endif
        korvane::testbed::TestBedOptions options;
        options.deviceHosts = 1;
        KORVANE_TESTBED_OR_SKIP(bed, options);
        korvane::testbed::ProcessOptions ready;
        ready.readyPipe = true;
        auto& device = bed->spawn(bed->device(0).netns,
                                  {ZELVOXA_DEVICE, "--device", address() + "=" + DeviceName, "--ready-fd", "3"}, ready);
        ASSERT_TRUE(device.waitReady(60s)) << device.standardError();
    }

    std::string address() const { return bed->device(0).address; }

    std::unique_ptr<TestBed> bed;
};

// One run: the list, F11 twice, the console's fallback, a second start.
TEST_F(WaylandE2ETest, TheWindowWorksOnWestonAsOnX)
{
    const auto result = bed->run(bed->app().netns,
                                 korvane::testbed::onOwnDesktop({"/usr/bin/python3", WAYLAND_DRIVER, "--korvane",
                                                                 KORVANE_EXECUTABLE, "--address", address(), "--timeout",
                                                                 std::to_string(DriverBound.count())}),
                                 RunBound);
    ASSERT_EQ(result.status, 0) << result.error;
    const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
    ASSERT_FALSE(report.isEmpty()) << "no report from the driver: " << result.output << result.error;
    EXPECT_FALSE(report.contains(QStringLiteral("error")))
        << report.value(QStringLiteral("error")).toString().toStdString() << "\n"
        << report.value(QStringLiteral("weston_log")).toString().toStdString() << "\n" << result.error;

    EXPECT_EQ(report.value(QStringLiteral("row")).toString(), QString::fromStdString(DeviceName + ", " + address()))
        << "read over the accessibility bus";

    EXPECT_EQ(report.value(QStringLiteral("size_full_screen")).toArray(), size(1280, 800)) << "F11: the whole output";
    EXPECT_EQ(report.value(QStringLiteral("size_windowed")), report.value(QStringLiteral("size_before")))
        << "F11 again: the window as it was";
    EXPECT_NE(report.value(QStringLiteral("size_before")).toArray(), size(1280, 800));

    const QString console = QStringLiteral("http://%1:8080/").arg(QString::fromStdString(address()));
    EXPECT_EQ(report.value(QStringLiteral("clipboard")).toString(), console) << "read by wl-paste";
    const QJsonObject dialog = report.value(QStringLiteral("dialog")).toObject();
    EXPECT_EQ(strings(dialog.value(QStringLiteral("labels"))),
              QStringList{QString::fromUtf16(u"Kh\u00F4ng th\u1EC3 m\u1EDF \u0111\u1ECBa ch\u1EC9: ") + console
                          + QString::fromUtf16(u". \u0110\u1ECBa ch\u1EC9 \u0111\u00E3 \u0111\u01B0\u1EE3c ch\u00E9p "
                                               u"v\u00E0o clipboard!")});
    EXPECT_EQ(strings(dialog.value(QStringLiteral("buttons"))), QStringList{QString::fromUtf16(u"\u0110\u00F3ng")});
    EXPECT_EQ(report.value(QStringLiteral("dialog_closed")), QJsonValue(true)) << "Escape closes it";

    EXPECT_EQ(report.value(QStringLiteral("second_status")), QJsonValue(0))
        << "a second start hands over and ends: "
        << report.value(QStringLiteral("second_log")).toString().toStdString();
    EXPECT_EQ(report.value(QStringLiteral("second_log")).toString(), QString()) << "with nothing to complain of";
    EXPECT_EQ(report.value(QStringLiteral("still_listed")), QJsonValue(true)) << "the first window stays";
    EXPECT_EQ(report.value(QStringLiteral("korvane_status")), QJsonValue(0)) << "korvane ends cleanly\n" << result.error;
}

} // namespace
