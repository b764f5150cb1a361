#include "support/testbed/Desktop.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Begins with a model code; the rest proves the name survives as UTF-8.
const std::string DeviceName = "tamble Phòng khách";

// The driver bounds its whole run and reports what it saw; the command gets
// more (X server, session bus, korvane's end), so that a slow run on a loaded
// machine still ends with that report rather than a kill. Bounds, not waits:
// each step goes on as soon as its event comes.
constexpr auto DriverBound = 180s;
constexpr auto RunBound = DriverBound + 60s;

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

// One device on the bed's switch, and korvane on the app host driven from
// outside (console_e2e.py) under an X server and a session bus of its own.
class ConsoleE2ETest : public TestBedTest {
protected:
    void SetUp() override
    {
        korvane::testbed::ignoreUninstrumentedLibrariesUnderTsan();
        TestBedTest::SetUp();
        if (bed_)
            startDeviceSimulator(*bed_, bed_->device(0).netns, simulatorArguments(), 60s);
    }

    virtual std::vector<std::string> simulatorArguments() const { return {"--device", address() + "=" + DeviceName}; }

    std::string address() const { return bed_->device(0).address; }
    QString consoleAddress() const { return QStringLiteral("http://%1:8080/").arg(QString::fromStdString(address())); }

    // Runs one press of the console button with `handler` as the desktop's browser.
    QJsonObject press(const char* handler, const char* endWith = "close")
    {
        const auto result = bed_->run(bed_->app().netns,
                                     korvane::testbed::onOwnDesktop(
                                         {"/usr/bin/python3", CONSOLE_DRIVER, "--korvane", KORVANE_EXECUTABLE,
                                          "--address", address(), "--handler", handler, "--end-with", endWith,
                                          "--timeout", std::to_string(DriverBound.count())}),
                                     RunBound);
        EXPECT_EQ(result.status, 0) << result.error;
        const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
        const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
        EXPECT_FALSE(report.isEmpty()) << "no report from the driver: " << result.output << result.error;
        EXPECT_FALSE(report.contains(QStringLiteral("error")))
            << report.value(QStringLiteral("error")).toString().toStdString() << "\n" << result.error;
        EXPECT_EQ(report.value(QStringLiteral("row")).toString(),
                  QString::fromStdString(DeviceName + ", " + address()));
        EXPECT_EQ(report.value(QStringLiteral("korvane_status")), QJsonValue(0))
            << "korvane ends cleanly\n" << result.error;
        return report;
    }
};

TEST_F(ConsoleE2ETest, DesktopBrowserGetsExactlyTheConsoleAddress)
{
    const QJsonObject report = press("recorder");
    EXPECT_EQ(strings(report.value(QStringLiteral("browser_arguments"))), QStringList{consoleAddress()});
    EXPECT_EQ(report.value(QStringLiteral("clipboard")).toString(), QStringLiteral("clipboard before the press"))
        << "a launch that started the browser leaves the clipboard alone";
    EXPECT_TRUE(report.value(QStringLiteral("dialogs_after_launch")).toArray().isEmpty());

    // The selected device's details as a screen reader reads them: each value
    // after its caption.
    const QStringList panel = strings(report.value(QStringLiteral("panel")));
    const QString name = QString::fromStdString(DeviceName);
    ASSERT_EQ(panel.size(), 7) << panel.join(u'\n').toStdString();
    EXPECT_EQ(panel.first(3), (QStringList{QString::fromUtf8("Tên hiển thị ") + name,
                                           QString::fromUtf8("Tên thiết bị ") + name,
                                           QString::fromUtf8("Địa chỉ ") + QString::fromStdString(address())}));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^Địa chỉ MAC ([0-9a-f]{2}:){5}[0-9a-f]{2}$")).match(panel[3]).hasMatch())
        << panel[3].toStdString();
    // A veth link's address is chosen at random.
    EXPECT_EQ(panel[4], QString::fromUtf8("Nhà sản xuất địa chỉ MAC ngẫu nhiên hoặc tự đặt"));
    EXPECT_TRUE(panel[5].startsWith(QString::fromUtf8("Giao diện mạng ")) && !panel[5].endsWith(QString::fromUtf8("—")));
    EXPECT_TRUE(panel[6].startsWith(QString::fromUtf8("Trang quản trị Trả lời HTTP 200 sau "))) << panel[6].toStdString();
}

// Each way a console can fail its check, through the real window: the panel
// says how, and the button opens the console all the same.
struct ConsoleMode {
    const char* mode; // the simulator's --console behaviour
    const char* said; // the start of the panel's value
};

class ConsoleModeE2ETest : public ConsoleE2ETest, public testing::WithParamInterface<ConsoleMode> {
protected:
    std::vector<std::string> simulatorArguments() const override
    {
        auto arguments = ConsoleE2ETest::simulatorArguments();
        arguments.insert(arguments.end(), {"--console", address() + "=" + GetParam().mode});
        return arguments;
    }
};

TEST_P(ConsoleModeE2ETest, ThePanelSaysHowTheConsoleAnsweredAndTheButtonStillOpensIt)
{
    const QJsonObject report = press("recorder");
    EXPECT_EQ(strings(report.value(QStringLiteral("browser_arguments"))), QStringList{consoleAddress()});
    const QString caption = QString::fromUtf8("Trang quản trị ");
    QString console;
    for (const QString& line : strings(report.value(QStringLiteral("panel"))))
        if (line.startsWith(caption))
            console = line.mid(caption.size());
    EXPECT_TRUE(console.startsWith(QString::fromUtf8(GetParam().said))) << console.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsoleModeE2ETest,
                         testing::Values(ConsoleMode{"503", "Trả lời HTTP 503 sau "},
                                         ConsoleMode{"refuse", "Từ chối kết nối"},
                                         ConsoleMode{"stall", "Không trả lời sau 2 giây"}),
                         [](const testing::TestParamInfo<ConsoleMode>& info) {
                             return std::string(info.param.mode == std::string("503") ? "status503" : info.param.mode);
                         });

TEST_F(ConsoleE2ETest, WithoutBrowserTheAddressIsOnTheClipboardAndTheDialogSaysSo)
{
    const QJsonObject report = press("none");
    EXPECT_EQ(report.value(QStringLiteral("clipboard")).toString(), consoleAddress()) << "read by xclip";
    const QJsonObject dialog = report.value(QStringLiteral("dialog")).toObject();
    EXPECT_EQ(dialog.value(QStringLiteral("title")).toString(), QStringLiteral("korvane"))
        << "no title of its own: the window's, never an empty name";
    EXPECT_EQ(strings(dialog.value(QStringLiteral("labels"))),
              QStringList{QString::fromUtf16(u"Kh\u00F4ng th\u1EC3 m\u1EDF \u0111\u1ECBa ch\u1EC9: ") + consoleAddress()
                          + QString::fromUtf16(u". \u0110\u1ECBa ch\u1EC9 \u0111\u00E3 \u0111\u01B0\u1EE3c ch\u00E9p "
                                               u"v\u00E0o clipboard!")});
    EXPECT_EQ(strings(dialog.value(QStringLiteral("buttons"))), QStringList{QString::fromUtf16(u"\u0110\u00F3ng")});
    EXPECT_EQ(report.value(QStringLiteral("dialog_closed")), QJsonValue(true)) << "Đóng closes it";
}

// Ending the session (SIGTERM) or Ctrl+C (SIGINT) while the dialog is open
// closes it with the window, and the process ends with status 0.
TEST_F(ConsoleE2ETest, ASignalWhileTheDialogIsOpenEndsTheProcessCleanly)
{
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        const QJsonObject report = press("none", signal);
        EXPECT_FALSE(report.value(QStringLiteral("dialog")).toObject().isEmpty()) << "the dialog was open";
        EXPECT_EQ(report.value(QStringLiteral("status_after_signal")), QJsonValue(0))
            << report.value(QStringLiteral("status_after_signal")).toVariant().toString().toStdString();
    }
}

TEST_F(ConsoleE2ETest, HeadlessChromiumAsDesktopBrowserLoadsTheDeviceConsole)
{
    const QJsonObject report = press("chromium");
    EXPECT_EQ(strings(report.value(QStringLiteral("browser_arguments"))), QStringList{consoleAddress()});
    EXPECT_TRUE(report.value(QStringLiteral("dom")).toString().contains(
        QStringLiteral("<h1>%1</h1>").arg(QString::fromStdString(DeviceName))))
        << report.value(QStringLiteral("dom")).toString().toStdString() << "\nchromium said:\n"
        << report.value(QStringLiteral("chromium_log")).toString().toStdString();
}

} // namespace
