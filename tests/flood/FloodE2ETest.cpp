// Floods of a hostile LAN against the real executable, inside the namespace
// test bed, read from outside through the accessibility bus (flood.py).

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
#include <iostream>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using korvane::testbed::TestBed;

namespace {

constexpr int Cap = 65536;
// Resident memory of the whole process with a full list, under an X server
// with the accessibility bridge on: about 92 MiB measured with the device
// history off, and the history's copy of the site's 65,536 devices adds some
// 35 MiB (about 550 bytes a device). Unbounded, spoofed senders add some
// 19 MB a second.
constexpr int RssBoundKib = 160 * 1024;

// The driver bounds its run and reports; the command gets more for the X
// server and korvane's end.
constexpr auto DriverBound = 240s;
constexpr auto RunBound = DriverBound + 60s;

const QString FullText = QString::fromUtf8("Danh sách đã đủ 65536 thiết bị; thiết bị mới không được thêm nữa.");

class FloodE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korvane::testbed::ignoreUninstrumentedLibrariesUnderTsan();
        korvane::testbed::TestBedOptions options;
        options.deviceHosts = 1;
        KORVANE_TESTBED_OR_SKIP(bed, options);
    }

    std::unique_ptr<TestBed> bed;
};

int occurrences(const QString& text, const QString& part)
{
    return static_cast<int>(text.count(part));
}

} // namespace

TEST_F(FloodE2ETest, GarbageListsNothingAndSpoofedRepliesStopAtTheCap)
{
    const std::string sender = korvane::testbed::ipCommand() + " netns exec " + bed->device(0).netns + " " +
                               DATAGRAM_FLOOD + " --to " + bed->app().address;
    const auto result = bed->run(bed->app().netns,
                                 korvane::testbed::onOwnDesktop({"/usr/bin/python3", FLOOD_DRIVER, "--korvane",
                                                                 KORVANE_EXECUTABLE, "--sender", sender, "--timeout",
                                                                 std::to_string(DriverBound.count())}),
                                 RunBound);
    ASSERT_EQ(result.status, 0) << result.error;
    const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
    ASSERT_FALSE(report.isEmpty()) << result.output << result.error;
    // The figures for the record: memory at the cap, the longest stall a screen reader saw.
    std::cout << QJsonDocument(QJsonObject{{"garbage", report["garbage"]},
                                           {"spoofed", report["spoofed"]},
                                           {"rss_start_kib", report["rss_start_kib"]},
                                           {"rss_at_cap_kib", report["rss_at_cap_kib"]},
                                           {"peak_rss_kib", report["peak_rss_kib"]}})
                     .toJson(QJsonDocument::Compact)
                     .toStdString()
              << "\n";
    const std::string log = report["korvane_log"].toString().toStdString();
    ASSERT_FALSE(report.contains("error")) << report["error"].toString().toStdString() << "\n" << log;

    const QString good = QStringLiteral("tamble-good, 10.1.200.1");
    EXPECT_EQ(report["rows_after_garbage_and_good"].toInt(-1), 1)
        << "a million malformed datagrams list nothing; the good reply after them is listed";
    EXPECT_EQ(report["first_row"].toString(), good);

    EXPECT_EQ(report["rows_at_cap"].toInt(-1), Cap)
        << QJsonDocument(report["spoofed"].toObject()).toJson().toStdString();
    EXPECT_GT(report["rss_at_cap_kib"].toInt(), 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers multiply memory; the row count above is their bound.
    EXPECT_LT(report["rss_at_cap_kib"].toInt(), RssBoundKib);
    EXPECT_LT(report["peak_rss_kib"].toInt(), RssBoundKib);
#endif

    EXPECT_EQ(report["rows_after_listed_reply"].toInt(-1), Cap);
    EXPECT_EQ(report["first_row_after_listed_reply"].toString(), QStringLiteral("Other>, 10.1.200.1"))
        << "a listed address answering with another name shows the new one, in the same row";

    QStringList labels;
    for (const auto& label : report["labels"].toArray())
        labels << label.toString();
    EXPECT_TRUE(labels.contains(FullText)) << "the status line says the list is full: "
                                           << labels.join(QStringLiteral(" | ")).toStdString();

    const QString stderrText = report["korvane_log"].toString();
    EXPECT_EQ(occurrences(stderrText, QStringLiteral("device list is full")), 1)
        << "one warning, not one per datagram:\n" << log;
    EXPECT_FALSE(stderrText.contains(QStringLiteral("Sanitizer")) ||
                 stderrText.contains(QStringLiteral("runtime error")))
        << log;
    EXPECT_EQ(report["korvane_status"], QJsonValue(0)) << log;
}
