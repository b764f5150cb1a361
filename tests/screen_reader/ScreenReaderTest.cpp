// korvane as a blind user meets it: Orca, the desktop's screen reader, and
// real key presses, in the namespace test bed. Each step asserts on what Orca
// says (its "SPEECH OUTPUT" lines), which is what the user hears.

#include "support/testbed/Desktop.h"
#include "tests/support/TestBedGTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;
using korvane::testbed::TestBed;

namespace {

// The driver bounds its whole run and reports what Orca said; the command gets
// more (X server, session bus, Orca's and korvane's end), so that a slow run
// still ends with that report rather than a kill.
constexpr auto DriverBound = 150s;
constexpr auto EndBound = 60s;

// How `expect` is heard: within an utterance, as a whole utterance, or
// within an utterance and in no other of the whole run.
enum class Heard { Within, Whole, Once };

// One thing the user does, and what Orca must say for it.
struct Step {
    const char* name;
    std::vector<const char*> seek; // pressed until Orca names `reach`
    const char* reach;
    std::vector<const char*> keys; // xdotool key names, pressed once there
    const char* type;              // then typed
    std::string expect;            // an utterance holds this (UTF-8)
    const char* event;             // or, for what Orca sees but does not say, a line of its log
    bool pings;                    // the devices hear a discovery request meanwhile
    const char* reason;
    Heard heard = Heard::Within;
    std::vector<const char*> absent = {}; // no name or description of korvane's windows then holds these
    bool refocus = false; // a dialog closed: the keyboard goes back to the window first
    bool secondVisit = false; // korvane starts again first, with its history and the first device only
    std::vector<const char*> unsaid = {}; // nothing Orca says until the next step holds these
    bool fewerDevices = false; // only the first device answers from then on; korvane runs on
    std::chrono::seconds within{0}; // the wait for what it expects, when longer than a key's
};

QJsonArray strings(const std::vector<const char*>& items)
{
    QJsonArray array;
    for (const char* item : items)
        array.append(QString::fromUtf8(item));
    return array;
}

QString json(const std::vector<Step>& steps)
{
    QJsonArray array;
    for (const Step& step : steps)
        array.append(QJsonObject{{"name", step.name},
                                 {"seek", strings(step.seek)},
                                 {"reach", QString::fromUtf8(step.reach)},
                                 {"keys", strings(step.keys)},
                                 {"type", QString::fromUtf8(step.type)},
                                 {"expect", QString::fromStdString(step.expect)},
                                 {"exact", step.heard == Heard::Whole},
                                 {"absent", strings(step.absent)},
                                 {"refocus", step.refocus},
                                 {"second_visit", step.secondVisit},
                                 {"fewer_devices", step.fewerDevices},
                                 {"within", static_cast<qint64>(step.within.count())},
                                 {"event", QString::fromUtf8(step.event)}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::string lines(const QJsonValue& value)
{
    std::string text;
    for (const QJsonValue& line : value.toArray())
        text += "\n    '" + line.toString().toStdString() + "'";
    return text.empty() ? " (nothing)" : text;
}

// What Orca said from step `i`'s start to the next one's, or to the run's end:
// a step's own wait may end before all it caused is spoken.
QStringList saidUntilNextStep(const QJsonObject& report, std::size_t i)
{
    const QJsonArray said = report.value("said").toArray();
    const QJsonArray played = report.value("steps").toArray();
    const auto from = played.at(static_cast<qsizetype>(i)).toObject().value("said_from").toInteger();
    const auto next = static_cast<qsizetype>(i + 1);
    const auto to = next < played.size() ? played.at(next).toObject().value("said_from").toInteger() : said.size();
    QStringList lines;
    for (auto at = from; at < std::min<qint64>(to, said.size()); ++at)
        lines.append(said.at(static_cast<qsizetype>(at)).toString());
    return lines;
}

// Two devices on one host of the bed's switch; korvane on the app host.
class ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        korvane::testbed::ignoreUninstrumentedLibrariesUnderTsan();
#if defined(__SANITIZE_ADDRESS__)
        // korvane's own leaks are the other window tests' to find; here
        // Orca's questions make Qt keep memory that only it owns.
        ::setenv("LSAN_OPTIONS", "suppressions=" QT_ACCESSIBILITY_LEAKS, 1);
#endif
        korvane::testbed::TestBedOptions options;
        options.deviceHosts = 1;
        options.aliasesPerDevice = 1;
        KORVANE_TESTBED_OR_SKIP(bed, options);
    }

    std::string first() const { return bed->device(0).address; }
    std::string second() const { return bed->device(0).aliases.at(0); }

    std::string devices(bool both = true) const
    {
        return korvane::testbed::ipCommand() + " netns exec " + bed->device(0).netns + " " + ZELVOXA_DEVICE +
               " --http-port 0 --device '" + first() + "=tamble Phòng khách'" +
               (both ? " --device '" + second() + "=ruskel<Kho>'" : std::string());
    }

    // Plays the steps with Orca and korvane and asserts what Orca said in each.
    // `settings` is korvane.conf as korvane first starts.
    void play(const std::vector<Step>& steps, const std::string& settings = {},
              std::chrono::seconds driverBound = DriverBound)
    {
        const auto result = bed->run(bed->app().netns,
                                     korvane::testbed::onOwnDesktop(
                                         {"/usr/bin/python3", ORCA_DRIVER, "--korvane", KORVANE_EXECUTABLE, "--devices",
                                          devices(), "--devices-second-visit", devices(false), "--update-url",
                                          KORVANE_UPDATE_BASE_URL, "--steps",
                                          json(steps).toStdString(), "--settings", settings, "--timeout",
                                          std::to_string(driverBound.count())}),
                                     driverBound + EndBound);
        const QByteArray output = QByteArray::fromStdString(result.output).trimmed();
        const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('\n') + 1)).object();
        ASSERT_FALSE(report.isEmpty()) << "no report (status " << result.status << "): " << result.output << result.error;
        EXPECT_FALSE(report.contains("error")) << report.value("error").toString().toStdString() << "\n" << result.error;

        const QJsonArray played = report.value("steps").toArray();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            SCOPED_TRACE(std::string(step.name) + ": " + step.reason);
            if (i >= static_cast<std::size_t>(played.size())) {
                ADD_FAILURE() << "not played: an earlier step failed";
                break;
            }
            const QJsonObject heard = played.at(static_cast<qsizetype>(i)).toObject();
            EXPECT_TRUE(heard.value("found").toBool())
                << "Orca never said \"" << (*step.event ? step.event : step.expect.c_str()) << "\"; it said:"
                << lines(heard.value("heard")) << "\n" << heard.value("error").toString().toStdString();
            for (const QString& line : saidUntilNextStep(report, i)) {
                for (const char* text : step.unsaid)
                    EXPECT_FALSE(line.contains(QString::fromUtf8(text))) << "Orca said '" << line.toStdString() << "'";
            }
            if (step.pings) {
                EXPECT_GE(heard.value("requests").toInt(), 1) << "the devices heard no ping";
            }
            EXPECT_TRUE(heard.value("shown").toArray().isEmpty())
                << "shown: " << QJsonDocument(heard.value("shown").toArray()).toJson().toStdString();
            if (step.heard == Heard::Once) {
                const QString expected = QString::fromStdString(step.expect);
                std::string holding;
                for (const QJsonValue& line : report.value("said").toArray()) {
                    const QString said = line.toString();
                    for (qsizetype at = said.indexOf(expected); at >= 0; at = said.indexOf(expected, at + 1))
                        holding += "\n    '" + said.toStdString() + "'";
                }
                EXPECT_EQ(std::count(holding.begin(), holding.end(), '\n'), 1)
                    << "said other than once in the whole run:" << holding;
            }
        }
        EXPECT_EQ(report.value("korvane_status").toInt(-1), 0) << result.error;
        EXPECT_EQ(report.value("first_korvane_status").toInt(0), 0) << "the first visit's korvane\n" << result.error;
        if (HasFailure())
            ADD_FAILURE() << "Orca's whole log:\n" << report.value("orca_log").toString().toStdString();
    }

    // The device host's MAC address, as the panel shows it.
    std::string mac() const
    {
        // "eth0@if7  UP  aa:bb:cc:dd:ee:ff <BROADCAST,...>"
        std::istringstream fields(bed->ip(bed->device(0).netns, {"-br", "link", "show", "eth0"}).output);
        std::string name, state, address;
        fields >> name >> state >> address;
        return address;
    }

    std::unique_ptr<TestBed> bed;
};

TEST_F(ScreenReaderTest, OrcaSaysEveryResultTheKeyboardAsksFor)
{
    const bool plainHttp = std::string_view(KORVANE_UPDATE_BASE_URL).starts_with("http:");
    // The driver serves the folder in plain HTTP on 127.0.0.1: an https folder's check fails.
    const std::string updateOutcome = plainHttp ? "Bạn đang dùng phiên bản mới nhất (" KORVANE_VERSION_TEXT ")."
                                                : "Không kiểm tra được cập nhật.";
    const std::string firstRow = "tamble Phòng khách, " + first();
    const std::string secondRow = "Kho, " + second();
    const std::vector<Step> steps{
        {"first search", {}, "", {}, "", "Tìm thấy 2 thiết bị", "", false,
         "the count is spoken while the focus stays on the refresh button"},
        {"Tab into the list", {"Tab"}, "Danh sách thiết bị", {}, "", firstRow, "", false,
         "the current row by name and address, not only the list"},
        {"Down", {}, "", {"Down"}, "", secondRow, "", false, "the next row"},
        {"Ctrl+C", {}, "", {"ctrl+c"}, "", "Đã chép địa chỉ " + second(), "", false, "the copy is confirmed"},
        {"filter", {"shift+Tab"}, "Tìm theo tên hoặc địa chỉ", {}, "kho", "Có 1/2 thiết bị khớp với “kho”", "", false,
         "what the filter shows of what is listed"},
        {"filter cleared", {}, "", {"Escape"}, "", "Tìm thấy 2 thiết bị", "", false, "clearing it brings the count back"},
        {"Enter on Làm mới", {"Tab"}, "Làm mới push button", {"Return"}, "", "Tìm thấy 2 thiết bị", "", true,
         "Enter presses the button: a ping, and the count of its search"},
        {"update button", {"Tab"}, "Kiểm tra cập nhật push button", {"Return"}, "", updateOutcome, "", false,
         "the check's outcome"},
        {"console fails", {"Tab"}, "Danh sách thiết bị", {"Return"}, "",
         "Không thể mở địa chỉ: http://" + second() + ":8080/. Địa chỉ đã được chép vào clipboard!", "", false,
         "no browser: the dialog's text is spoken as it opens, and once", Heard::Once},
        {"Enter closes the dialog", {}, "", {"Return"}, "", "", "window:deactivate for [dialog", false,
         "Enter chooses its only command"},
    };

    play(steps);
}

TEST_F(ScreenReaderTest, OrcaNamesTheSearchFieldOnItsFirstFocusAndSpeaksTheOrdersValue)
{
    const std::vector<Step> steps{
        {"first search", {}, "", {}, "", "Tìm thấy 2 thiết bị", "", false, "the window is ready"},
        {"Ctrl+F", {}, "", {"ctrl+f"}, "", "Tìm theo tên hoặc địa chỉ", "", false,
         "its first focus names the field, though its caret moves before Qt tells of the focus"},
        {"Tab to the order", {"Tab"}, "Sắp xếp theo", {}, "", "Thứ tự tìm thấy", "", false,
         "the combo box's label and its value"},
        {"Down", {}, "", {"Down"}, "", "Tên", "", false, "the new value alone", Heard::Whole},
        {"Down again", {}, "", {"Down"}, "", "Địa chỉ", "", false, "each new value", Heard::Whole},
        {"Up", {}, "", {"Up"}, "", "Tên", "", false, "and back", Heard::Whole},
    };

    play(steps);
}

TEST_F(ScreenReaderTest, OrcaReadsTheOptionsMenusCheckedStatesAndTheNewSetting)
{
    const std::vector<Step> steps{
        {"first search", {}, "", {}, "", "Tìm thấy 2 thiết bị", "", false, "the window is ready"},
        {"open the options", {"Tab"}, "Tuỳ chọn", {"space", "Down"}, "", "Tự tìm lại mỗi", "", false,
         "its first entry"},
        {"the history's entry", {}, "", {"Down"}, "", "Không lưu lịch sử thiết bị check box not checked", "", false,
         "an entry that can be checked says whether it is"},
        {"the periodic choices", {}, "", {"Up", "Right"}, "", "selected radio button", "", false,
         "the submenu's choices say which one is checked"},
        {"pick 5 minutes", {}, "", {"Down", "Down", "Return"}, "", "Tự tìm lại mỗi 5 phút", "", false,
         "the new setting, once", Heard::Once},
        {"open the options again", {}, "", {"space", "Down"}, "", "Tự tìm lại mỗi", "", false, "its first entry"},
        {"the periodic choices again", {}, "", {"Right"}, "", "5 phút", "", false,
         "the submenu opens on the choice made, not on its first", Heard::Whole},
        {"close", {}, "", {"Escape", "Escape"}, "", "Tuỳ chọn", "", false, "back on the button"},
    };

    play(steps);
}

TEST_F(ScreenReaderTest, OnASecondVisitAnAwayRowSaysWhyItsConsoleCannotOpen)
{
    const std::vector<Step> steps{
        {"first visit", {}, "", {}, "", "Tìm thấy 2 thiết bị · 2 mới", "", false, "both are new to the site"},
        {"second visit", {}, "", {}, "", "Tìm thấy 1 thiết bị · 1 vắng", "", false,
         "one answers, the other is remembered as away", Heard::Within, {}, false, true},
        {"the away row", {"Tab"}, "Danh sách thiết bị", {"Down"}, "", "Kho", "", false,
         "listed under its heading; its panel names its random MAC address's maker as when it answered",
         Heard::Within, {"không có trong sổ đăng ký IEEE"}},
        {"Enter on it", {}, "", {"Return"}, "",
         "Không mở được trang quản trị: thiết bị không trả lời trong lần tìm này.", "", false,
         "nothing opens, and the reason is said", Heard::Once},
        {"its menu", {}, "", {"shift+F10"}, "", "Sao chép địa chỉ", "", false,
         "opens on its first entry that can be chosen: the console's is disabled, and the keys pass it by"},
        {"close", {}, "", {"Escape"}, "", "Kho", "", false, "back on the row"},
        {"its details", {}, "", {"Tab"}, "", "Tên hiển thị Kho", "", false, "the last known values"},
        {"its maker", {}, "", {"Down", "Down", "Down", "Down"}, "",
         "Nhà sản xuất địa chỉ MAC ngẫu nhiên hoặc tự đặt", "", false,
         "its random MAC address's maker reads as when it answered", Heard::Whole},
    };

    play(steps);
}

// Each of the window's keys from each text field: a line edit takes Ctrl+E as
// its own end of line.
TEST_F(ScreenReaderTest, TheWindowsKeysWorkFromEveryTextField)
{
    const char* chooser = "Xuất danh sách";
    const std::vector<Step> steps{
        {"first search", {}, "", {}, "", "Tìm thấy 2 thiết bị", "", false, "the window is ready"},
        {"Ctrl+E from the filter", {"ctrl+f"}, "Tìm theo tên hoặc địa chỉ", {"ctrl+e"}, "", "Tên tệp", "", false,
         "the export's chooser opens on its file name, named in Vietnamese, as is all of it", Heard::Within,
         {"File name", "Files of type", "Save", "Cancel", "Look in", "Detail View", "List View", "Back", "Forward",
          "Parent Directory", "Create New Folder", "Date Modified"}},
        {"Escape", {}, "", {"Escape"}, "", "", "window:deactivate for [dialog", false,
         "Escape closes the chooser"},
        {"back in the filter", {}, "", {}, "", "Tìm theo tên hoặc địa chỉ", "", false, "the focus went back",
         Heard::Within, {}, true},
        {"F5 from the filter", {}, "", {"F5"}, "", "Tìm thấy 2 thiết bị", "", true, "a search"},
        {"Ctrl+R from the filter", {}, "", {"ctrl+r"}, "", "Tìm thấy 2 thiết bị", "", true, "a search"},
        {"select a row", {"Tab"}, "Danh sách thiết bị", {"Down"}, "", "", "object:state-changed:selected for [list item",
         false, "the panel shows its fields"},
        {"Ctrl+E from Ghi chú", {"Tab"}, "Ghi chú", {"ctrl+e"}, "", chooser, "", false, "the chooser"},
        {"Escape from Ghi chú's chooser", {}, "", {"Escape"}, "", "", "window:deactivate for [dialog",
         false, "it closes"},
        {"back in Ghi chú", {}, "", {}, "", "Ghi chú", "", false, "the focus went back", Heard::Within, {}, true},
        {"F5 from Ghi chú", {}, "", {"F5"}, "", "Tìm thấy 2 thiết bị", "", true, "a search"},
        {"Ctrl+F from Ghi chú", {}, "", {"ctrl+f"}, "", "Tìm theo tên hoặc địa chỉ", "", false, "the filter"},
        {"Ctrl+E from Tên mạng", {"Tab"}, "Tên mạng", {"ctrl+e"}, "", chooser, "", false, "the chooser"},
        {"Escape from Tên mạng's chooser", {}, "", {"Escape"}, "", "", "window:deactivate for [dialog",
         false, "it closes"},
        {"back in Tên mạng", {}, "", {}, "", "Tên mạng", "", false, "the focus went back", Heard::Within, {}, true},
        {"Ctrl+R from Tên mạng", {}, "", {"ctrl+r"}, "", "Tìm thấy 2 thiết bị", "", true, "a search"},
        {"Ctrl+F from Tên mạng", {}, "", {"ctrl+f"}, "", "Tìm theo tên hoặc địa chỉ", "", false, "the filter"},
        {"Ctrl+Q from Tên mạng", {"Tab"}, "Tên mạng", {"ctrl+q"}, "", "", "window:deactivate", false,
         "the window closes"},
    };

    play(steps);
}

// The selected device's details: Tab reaches them after the list, the arrow
// keys read them a line at a time, each value after its caption, and they
// follow the selection.
TEST_F(ScreenReaderTest, OrcaReadsTheSelectedDevicesDetailsLineByLine)
{
    const std::vector<Step> steps{
        {"first search", {}, "", {}, "", "Tìm thấy 2 thiết bị", "", false, "the window is ready"},
        {"select a row", {"Tab"}, "Danh sách thiết bị", {"Down"}, "", "Kho", "", false,
         "the panel shows its device"},
        {"Tab to the details", {}, "", {"Tab"}, "", "Tên hiển thị Kho", "", false,
         "the next stop after the list, named and read from its first line"},
        {"Down", {}, "", {"Down"}, "", "Tên thiết bị ruskel", "", false, "the next line, caption first",
         Heard::Whole},
        {"Down to the address", {}, "", {"Down"}, "", "Địa chỉ " + second(), "", false, "the address",
         Heard::Whole},
        {"Down to the MAC address", {}, "", {"Down"}, "", "Địa chỉ MAC " + mac(), "", false, "the MAC address",
         Heard::Whole},
        {"Down to the maker", {}, "", {"Down"}, "", "Nhà sản xuất địa chỉ MAC ngẫu nhiên hoặc tự đặt", "", false,
         "the maker of a MAC address the host made up", Heard::Whole},
        {"Tab to the note", {}, "", {"Tab"}, "", "Ghi chú", "", false, "the note comes after the details"},
        {"back to the list", {"shift+Tab"}, "Danh sách thiết bị", {"Up"}, "", "tamble Phòng khách", "", false,
         "the other row"},
        {"its details", {}, "", {"Tab"}, "", "Tên hiển thị tamble Phòng khách", "", false,
         "the details follow the selection"},
        {"Ctrl+E from the details", {}, "", {"ctrl+e"}, "", "Xuất danh sách", "", false,
         "the window's keys work there too"},
        {"Escape", {}, "", {"Escape"}, "", "", "window:deactivate for [dialog", false, "the chooser closes"},
    };

    play(steps);
}

// «Tự tìm lại mỗi 1 phút», the shortest period: a periodic search whose count
// is the one last said shows it in the status bar, the devices having been
// asked, and says nothing; one the user starts is said all the same, and so is
// a changed count. Orca says what it had queued before it names a new focus,
// so the count's absence holds until Orca names the button again.
TEST_F(ScreenReaderTest, APeriodicSearchSaysItsCountOnlyWhenItChanged)
{
    const std::string count = "Tìm thấy 2 thiết bị · 2 mới";
    const char* found = "Tìm thấy";
    const std::vector<Step> steps{
        {"first search", {}, "", {}, "", count, "", false, "the window is ready", Heard::Whole},
        {"open the chooser", {}, "", {"ctrl+e"}, "", "Tên tệp", "", false, "the export's chooser"},
        {"periodic search", {}, "", {}, "", "", "object:property-change:accessible-name for [status bar | Tìm thấy",
         true, "a minute on, the devices are asked and the status bar shows the count, the same, unsaid",
         Heard::Within, {}, false, false, {found}, false, 75s},
        {"Escape", {}, "", {"Escape"}, "", "", "window:deactivate for [dialog", false,
         "the chooser closes, the count unsaid", Heard::Within, {}, false, false, {found}},
        {"back on Làm mới", {}, "", {}, "", "Làm mới", "", false,
         "the focus went back, and Orca said nothing of the count before naming it", Heard::Within, {}, true, false,
         {found}},
        {"F5", {}, "", {"F5"}, "", count, "", true, "the user's search is said, though its count is the same",
         Heard::Whole},
        {"periodic search, one device away", {}, "", {}, "", "Tìm thấy 2 thiết bị (1 không phản hồi) · 2 mới", "",
         true, "a minute after F5, the count changed", Heard::Whole, {}, false, false, {}, true, 75s},
    };

    play(steps, "[search]\nperiodicMinutes=1\n", 210s);
}

} // namespace
