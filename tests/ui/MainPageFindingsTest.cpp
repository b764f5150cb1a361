#include "ui/MainPage.h"

#include "platform/ConsoleProbe.h"
#include "tests/ui/HistoryPageRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace korvane::tests {
namespace {

using platform::ConsoleAnswer;
using platform::MacAddress;

const QString Eth1 = QStringLiteral("eth1");
const QString Eth2 = QStringLiteral("eth2");

// A page whose facts, console checks and routes come from fakes, with no
// history and an empty neighbour table.
struct FindingsRig : HistoryPageRig {
    FindingsRig() : HistoryPageRig(Setup::FindingsOnly) {}
};

ConsoleAnswer http(int status, std::int64_t ms)
{
    return {ConsoleAnswer::Kind::Http, status, ms, {}};
}

struct KindCase {
    QString ip;
    std::optional<MacAddress> neighbour; // on eth1
    ConsoleAnswer console;
    QString mac;
    QString vendor;
    QString consoleText;
    bool foreign;
    const char* reason;
};

TEST(MainPageFindings, ThePanelAndTheRowTellWhatEachKindOfDeviceIs)
{
    const MacAddress registered{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01}};
    const MacAddress random{{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}};
    const MacAddress unlisted{{0x00, 0x99, 0x99, 0x00, 0x00, 0x01}};
    const KindCase cases[] = {
        {"10.77.0.10", registered, http(200, 12), "00:1a:2b:00:00:01", "Maker Ltd",
         QString::fromUtf8("Trả lời HTTP 200 sau 12 ms"), false, "a maker's address; the console answers"},
        {"10.77.0.11", random, {ConsoleAnswer::Kind::Refused, 0, 0, {}}, "02:00:5e:10:00:01",
         QString::fromUtf16(u"địa chỉ MAC ngẫu nhiên hoặc tự đặt"), QString::fromUtf8("Từ chối kết nối"), false,
         "a locally administered address is not looked up"},
        {"10.77.0.12", unlisted, {ConsoleAnswer::Kind::Timeout, 0, 0, {}}, "00:99:99:00:00:01",
         QString::fromUtf8("không có trong sổ đăng ký IEEE"), QString::fromUtf8("Không trả lời sau 2 giây"), false,
         "in no block of the registry"},
        {"10.77.0.13", std::nullopt, {ConsoleAnswer::Kind::Unreachable, 0, 0, "EHOSTUNREACH"}, QString::fromUtf8("—"),
         QString::fromUtf8("—"), QString::fromUtf8("Không tới được (EHOSTUNREACH)"), false,
         "no neighbour entry: said so"},
        {"192.168.1.100", random, {ConsoleAnswer::Kind::Unreachable, 0, 0, "ENETUNREACH"}, "02:00:5e:10:00:01",
         QString::fromUtf16(u"địa chỉ MAC ngẫu nhiên hoặc tự đặt"), QString::fromUtf8("Không tới được (ENETUNREACH)"),
         true, "outside the link's subnet: the note and its commands"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.reason);
        FindingsRig rig;
        if (c.neighbour)
            rig.neighbours->set(c.ip, 3, *c.neighbour);
        rig.answer(c.ip, QStringLiteral("tamble<Hall>z"), Eth1);
        EXPECT_EQ(rig.panelOf(0).console, QString::fromUtf8("Đang kiểm tra…"));
        rig.console(c.ip, c.console);

        const platform::DevicePanel panel = rig.panelOf(0);
        EXPECT_EQ(panel.address, c.ip);
        EXPECT_EQ(panel.mac, c.mac);
        EXPECT_EQ(panel.vendor, c.vendor);
        EXPECT_EQ(panel.interfaceName, Eth1);
        EXPECT_EQ(panel.console, c.consoleText);
        EXPECT_TRUE(panel.previousName.isEmpty());
        EXPECT_TRUE(panel.duplicate.isEmpty());
        EXPECT_TRUE(rig.marksOf(0).contains(c.consoleText)) << "the row's mark says the same";
        if (!c.foreign) {
            EXPECT_TRUE(panel.subnetNote.isEmpty());
            EXPECT_TRUE(panel.routeAdd.isEmpty());
            continue;
        }
        EXPECT_EQ(panel.subnetNote, QString::fromUtf8("Thiết bị ở ngoài mạng con của máy (eth1: 10.77.0.0/24). Để mở "
                                                      "trang quản trị, thêm tạm một đường đi:"));
        EXPECT_EQ(panel.routeAdd, "sudo ip route add 192.168.1.100/32 dev eth1");
        EXPECT_EQ(panel.routeRemove, "sudo ip route del 192.168.1.100/32 dev eth1");
        rig.host.copyRoute.click();
        ASSERT_FALSE(rig.clipboard.texts.empty());
        EXPECT_EQ(rig.clipboard.texts.back(), panel.routeAdd) << "\"Chép lệnh\" copies the command that adds the route";
    }
}

// The check informs; it does not forbid.
TEST(MainPageFindings, TheConsoleOpensWhateverItsCheckFound)
{
    FindingsRig rig;
    rig.answer("10.77.0.10", "tamble", Eth1);
    rig.console("10.77.0.10", {ConsoleAnswer::Kind::Refused, 0, 0, {}});
    rig.host.list.select(0);
    rig.host.console.click();
    rig.settle();
    ASSERT_EQ(rig.launcher.launched.size(), 1u);
}

TEST(MainPageFindings, AMissingMacAddressIsLookedUpAgainAtTheNextAnswer)
{
    FindingsRig rig;
    rig.answer("10.77.0.10", "tamble", Eth1);
    EXPECT_EQ(rig.panelOf(0).mac, QString::fromUtf8("—"));
    const int lookups = rig.neighbours->lookups;

    rig.neighbours->set("10.77.0.10", 3, MacAddress{{0x00, 0x1a, 0x2b, 0, 0, 7}});
    const int shown = rig.panelShown;
    rig.answer("10.77.0.10", "tamble", Eth1);
    EXPECT_EQ(rig.panelOf(0).mac, "00:1a:2b:00:00:07");
    EXPECT_EQ(rig.panelOf(0).vendor, "Maker Ltd");
    EXPECT_GT(rig.panelShown, shown) << "the open panel shows it as it arrives";

    rig.answer("10.77.0.10", "tamble", Eth1);
    EXPECT_EQ(rig.neighbours->lookups, lookups + 1) << "a known address is not looked up again";
}

// Reaching the console, or trying to for its whole bound, resolves the
// device's link address in the kernel; an unreachable one does not.
TEST(MainPageFindings, AConsoleCheckThatReachedTheDeviceLooksItsMacAddressUpAgain)
{
    const struct {
        const char* ip;
        ConsoleAnswer answer;
        bool lookedUpAgain;
        const char* why;
    } cases[] = {
        {"10.77.0.10", http(200, 4), true, "the console answered"},
        {"10.77.0.11", {ConsoleAnswer::Kind::Refused, 0, 0, {}}, true, "refused: the device's own stack answered"},
        {"10.77.0.12", {ConsoleAnswer::Kind::Timeout, 0, 0, {}}, true, "connected, or the address still resolving"},
        {"10.77.0.13", {ConsoleAnswer::Kind::Unreachable, 0, 0, QStringLiteral("EHOSTUNREACH")}, false,
         "the kernel found no such neighbour"},
    };
    FindingsRig rig;
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(c.why);
        rig.answer(c.ip, "tamble", Eth1);
        ASSERT_EQ(rig.panelOf(row).mac, QString::fromUtf8("—"));
        rig.neighbours->set(c.ip, 3, MacAddress{{0x00, 0x1a, 0x2b, 0, 0, static_cast<std::uint8_t>(row)}});
        const int lookups = rig.neighbours->lookups;
        rig.console(c.ip, c.answer);
        EXPECT_EQ(rig.neighbours->lookups, lookups + (c.lookedUpAgain ? 1 : 0));
        EXPECT_EQ(rig.panelOf(row).vendor == "Maker Ltd", c.lookedUpAgain) << "shown without waiting for an answer";
    }
}

TEST(MainPageFindings, EachRowIsCheckedOnceWhenListedAndOnceForEachLaterSearchItAnswers)
{
    FindingsRig rig;
    rig.answer("10.77.0.10", "tamble", Eth1);
    rig.answer("10.77.0.10", "tamble", Eth1);
    rig.answer("10.77.0.11", "ruskel", Eth1);
    EXPECT_EQ(rig.probe->started().size(), 2u) << "one check per new row, none for a second answer";
    EXPECT_EQ(rig.probe->started().front().port, 8080);

    rig.console("10.77.0.10", http(200, 5));

    rig.host.updateList.click();
    rig.settle();
    EXPECT_EQ(rig.probe->started().size(), 2u) << "a search checks only the rows that answer it";
    rig.answer("10.77.0.10", "tamble", Eth1);
    rig.answer("10.77.0.10", "tamble", Eth1);
    EXPECT_EQ(rig.probe->started().size(), 3u);
    EXPECT_EQ(rig.probe->started().back().address, "10.77.0.10");
    EXPECT_EQ(rig.panelOf(0).console, QString::fromUtf8("Trả lời HTTP 200 sau 5 ms"))
        << "the earlier answer stays in sight while the next check runs";
    rig.console("10.77.0.10", http(503, 9));
    EXPECT_EQ(rig.panelOf(0).console, QString::fromUtf8("Trả lời HTTP 503 sau 9 ms"));

    // A check still under way when the row answers the next search is joined, not doubled.
    rig.host.updateList.click();
    rig.answer("10.77.0.11", "ruskel", Eth1);
    EXPECT_EQ(rig.probe->started().size(), 3u);
    EXPECT_EQ(rig.probe->unanswered(), 1u);
}

// The probe's thread takes every check waiting when it wakes: asked after the
// step's rows, back to back, a flood's checks wake it once a step.
TEST(MainPageFindings, TheChecksOfOneStepOfAnswersAreAskedTogetherAfterItsRows)
{
    FindingsRig rig;
    std::vector<std::size_t> listedAtEachCheck;
    rig.probe->setChecked([&] { listedAtEachCheck.push_back(rig.page->Devices().size()); });
    for (const char* ip : {"10.77.0.10", "10.77.0.11", "10.77.0.12"})
        rig.page->Zelvoxa_DeviceFound(QString::fromLatin1(ip), QStringLiteral("tamble"), Eth1);
    rig.settle();
    EXPECT_EQ(listedAtEachCheck, (std::vector<std::size_t>{3, 3, 3}));
}

// The panel shows the selected device alone: another row's news never reaches it.
TEST(MainPageFindings, OnlyTheSelectedRowsNewsRedrawsThePanel)
{
    FindingsRig rig;
    rig.answer("10.77.0.10", "tamble", Eth1);
    rig.answer("10.77.0.11", "ruskel", Eth1);
    rig.host.list.select(0);
    const int shown = rig.panelShown;
    rig.console("10.77.0.11", http(200, 1));
    EXPECT_EQ(rig.panelShown, shown);
    EXPECT_EQ(rig.page->SelectedPanel().console, QString::fromUtf8("Đang kiểm tra…"));
    rig.console("10.77.0.10", http(200, 2));
    EXPECT_EQ(rig.panelShown, shown + 1);
}

TEST(MainPageFindings, OneAddressOnTwoLinksIsARowOnEachThatSaysWhichOneABrowserReaches)
{
    FindingsRig rig;
    rig.routes->set("10.78.0.11", {4, Eth2});
    rig.answer("10.78.0.11", "vispen<B>z", Eth2);
    EXPECT_TRUE(rig.marksOf(0).filter(QStringLiteral("trùng")).isEmpty()) << "one link: no mark";
    rig.answer("10.78.0.11", "tamble<A>z", Eth1);
    rig.answer("10.78.0.11", "vispen<B>z", Eth2);
    ASSERT_EQ(rig.page->Devices().size(), 2u) << "one row per address on each link";
    EXPECT_EQ(rig.page->Rows().finding(1).interfaceName, Eth1);

    const QString mark = QString::fromUtf8("Địa chỉ trùng trên eth1 và eth2"); // by name, not by answer
    for (std::size_t row : {0u, 1u}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(rig.marksOf(row).contains(mark));
        EXPECT_EQ(rig.panelOf(row).duplicate, mark + QString::fromUtf8(". Trình duyệt sẽ mở thiết bị trên eth2."));
    }
    rig.console("10.78.0.11", http(200, 3));
    EXPECT_EQ(rig.panelOf(0).console, rig.panelOf(1).console) << "one check of the address serves both rows";
}

TEST(MainPageFindings, ARenamedDeviceShowsItsNewNameAndThePanelItsFormerOne)
{
    FindingsRig rig;
    rig.answer("10.77.0.10", "tamble<Hall>z", Eth1);
    rig.host.list.select(0);
    const int shown = rig.panelShown;
    rig.answer("10.77.0.10", "ruskel<Kho>z", Eth1);
    EXPECT_EQ(rig.host.list.rows().at(0).Title, "Kho");
    EXPECT_EQ(rig.page->SelectedDevice()->RealName, "ruskel");
    EXPECT_EQ(rig.page->SelectedPanel().name, "Kho");
    EXPECT_EQ(rig.page->SelectedPanel().previousName, QString::fromUtf8("Trước đây: Hall"));
    EXPECT_GT(rig.panelShown, shown);

    rig.answer("10.77.0.10", "ruskel<Kho>z", Eth1);
    EXPECT_EQ(rig.page->SelectedPanel().previousName, QString::fromUtf8("Trước đây: Hall"))
        << "the same name again keeps the note";
}

} // namespace
} // namespace korvane::tests
