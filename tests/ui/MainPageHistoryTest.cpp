#include "tests/ui/HistoryPageRig.h"

#include "libs/VendorLookup.h"
#include "ui/HistoryStateText.h"
#include "ui/StatusLine.h"

#include <QDateTime>

#include <algorithm>

#include <gtest/gtest.h>

namespace korvane::tests {
namespace {

using platform::DeviceSighting;
using platform::HistoryState;
using platform::KnownDevice;

// Answer text as a device sends it. The part before the angle brackets is expected back as device
// name and model, the part inside them as the shown name; the trailing letter appears in neither.
const QString Hall = QStringLiteral("tamble<Hall>z");

KnownDevice known(std::int64_t id, int host, bool newThisRun = false)
{
    KnownDevice device;
    device.id = id;
    device.mac = HistoryPageRig::macOf(host);
    device.address = QStringLiteral("10.77.0.%1").arg(host);
    device.interfaceName = QStringLiteral("eth1");
    device.shownName = QStringLiteral("Hall");
    device.deviceName = QStringLiteral("tamble");
    device.newThisRun = newThisRun;
    return device;
}

TEST(MainPageHistory, AnswersBeforeTheHistoryOpensAreRecordedWithWhatTheHostFoundOnceItDoes)
{
    HistoryPageRig rig;
    rig.answer("10.77.0.10", Hall);
    EXPECT_TRUE(rig.history.sightings().empty());
    EXPECT_EQ(rig.page->HistoryLink().history(), nullptr);

    rig.attach();
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 1u);
    const DeviceSighting& seen = sightings.front();
    EXPECT_EQ(seen.site, HistoryPageRig::site());
    EXPECT_EQ(seen.mac, HistoryPageRig::macOf(10));
    EXPECT_EQ(seen.address, "10.77.0.10");
    EXPECT_EQ(seen.interfaceName, "eth1");
    EXPECT_EQ(seen.shownName, "Hall");
    EXPECT_EQ(seen.deviceName, "tamble");
    EXPECT_EQ(seen.model, "tamble");
    EXPECT_EQ(seen.vendor, "Maker Ltd");
    EXPECT_GT(seen.seenAt, 0);
    EXPECT_EQ(rig.page->HistoryLink().currentSite(), HistoryPageRig::site());
    EXPECT_EQ(rig.page->HistoryLink().history(), &rig.history);
}

// Sightings are not merged by device: the same MAC address answering in a later search adds a
// second entry, and the first one keeps its old name.
TEST(MainPageHistory, EveryLaterAnswerIsRecordedAgainUnderItsNewName)
{
    HistoryPageRig rig;
    rig.attach();
    rig.answer("10.77.0.10", Hall);
    rig.search([&] { rig.answer("10.77.0.10", QStringLiteral("tamble<Kho>z")); });
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 2u);
    EXPECT_EQ(sightings[1].mac, HistoryPageRig::macOf(10));
    EXPECT_EQ(sightings[1].shownName, "Kho");
    // Not strictly greater, since both answers can fall into the same millisecond.
    EXPECT_GE(sightings[1].seenAt, sightings[0].seenAt);
}

// One answer and the site it must be filed under. When gatewayKnown is false, the gateway's
// neighbour entry is taken away before the history is attached.
struct SiteCase {
    QString ip;
    QString link;
    bool gatewayKnown;
    std::optional<platform::SiteKey> site; // what the sighting carries; none: nothing recorded
    const char* reason;
};

TEST(MainPageHistory, AnAnswerIsRecordedUnderTheSiteOfItsLink)
{
    const SiteCase cases[] = {
        {"10.77.0.10", "eth1", true, HistoryPageRig::site(), "the subnet and the default gateway's MAC"},
        {"10.78.0.10", "eth2", true, platform::SiteKey{"10.78.0.0/24", std::nullopt},
         "a link without a default route: a site with no gateway"},
        {"10.77.0.10", "eth1", false, std::nullopt,
         "the gateway's MAC not known yet: nothing recorded rather than under another site"},
    };
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        if (!c.gatewayKnown)
            rig.neighbours->remove(QStringLiteral("10.77.0.254"), 3);
        rig.attach();
        rig.answer(c.ip, Hall, c.link);
        const auto sightings = rig.history.sightings();
        if (!c.site) {
            EXPECT_TRUE(sightings.empty());
            EXPECT_FALSE(rig.page->HistoryLink().currentSite());
            continue;
        }
        ASSERT_EQ(sightings.size(), 1u);
        EXPECT_EQ(sightings.front().site, *c.site);
        EXPECT_EQ(rig.page->HistoryLink().currentSite(), *c.site);
    }
}

// An answer whose site cannot be told yet is kept, not dropped: the device answers once, before
// the gateway is known, and must still end up in the history.
TEST(MainPageHistory, AnswersWaitingForTheGatewayAreRecordedOnceTheNextSearchFindsIt)
{
    HistoryPageRig rig;
    rig.neighbours->remove(QStringLiteral("10.77.0.254"), 3);
    rig.attach();
    rig.answer("10.77.0.10", Hall);
    ASSERT_TRUE(rig.history.sightings().empty());
    rig.neighbours->set(QStringLiteral("10.77.0.254"), 3, HistoryPageRig::GATEWAY);
    // The click starts a new search without any further answer, so the single sighting found below
    // can only be the one that was waiting.
    rig.page->btnUpdateList_Click();
    rig.settle();
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 1u);
    EXPECT_EQ(sightings.front().site, HistoryPageRig::site());
}

// The gateway's entry aged out: it is asked; while it does not answer
// nothing is recorded, each search asks again and says why once, and once it
// answers the answers kept meanwhile are recorded under its site.
TEST(MainPageHistory, AGatewayWithoutAnEntryIsAskedAndWhileItIsSilentEachSearchSaysSoOnce)
{
    HistoryPageRig rig;
    const QString gateway = QStringLiteral("10.77.0.254");
    rig.neighbours->remove(gateway, 3);
    rig.attach();
    const QString silent = ui::silentGatewayText(gateway);
    const auto told = [&] { return std::count(rig.host.status.announced.begin(), rig.host.status.announced.end(), silent); };
    rig.search([&] {
        rig.answer("10.77.0.10", Hall);
        rig.answer("10.77.0.11", Hall);
    });
    EXPECT_TRUE(rig.history.sightings().empty()) << "no guessed site";
    EXPECT_FALSE(rig.page->HistoryLink().currentSite());
    EXPECT_EQ(rig.page->Status().text(), silent);
    EXPECT_EQ(told(), 1) << "once for the search, though the host's links and the answers' link all waited";
    EXPECT_EQ(rig.page->HistoryLink().silentGateway(), gateway);
    const std::size_t asked = rig.gateways->calls().size();
    ASSERT_GT(asked, 0u);
    EXPECT_EQ(rig.gateways->calls().back().interfaceIndex, 3);

    rig.search([] {});
    EXPECT_GT(rig.gateways->calls().size(), asked) << "asked again at the next search";
    EXPECT_EQ(told(), 2);
    EXPECT_TRUE(rig.history.sightings().empty());

    rig.gateways->answer(gateway, 3, HistoryPageRig::GATEWAY);
    rig.search([] {});
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 2u) << "none of the answers kept while it was silent is lost";
    for (const DeviceSighting& seen : sightings)
        EXPECT_EQ(seen.site, HistoryPageRig::site());
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(rig.page->HistoryLink().silentGateway(), QString());
    EXPECT_NE(rig.page->Status().text(), silent);
}

TEST(MainPageHistory, ADeviceNeverSeenOnTheSiteIsMarkedNewAndAKnownOneIsNot)
{
    HistoryPageRig rig;
    rig.history.devices.devices = {known(7, 10)};
    rig.attach();
    rig.answer("10.77.0.10", Hall); // known before this run
    rig.answer("10.77.0.11", Hall); // never seen
    EXPECT_FALSE(rig.marksOf(0).contains("mới"));
    EXPECT_TRUE(rig.marksOf(1).contains("mới"));
    ASSERT_NE(rig.page->HistoryLink().knownOf(0), nullptr);
    EXPECT_EQ(rig.page->HistoryLink().knownOf(0)->id, 7);
    EXPECT_EQ(rig.page->HistoryLink().knownOf(1), nullptr) << "not in the history until it is read again";

    // The history has it after the search; it stays new for this run.
    rig.history.devices.devices.push_back(known(8, 11, true));
    rig.page->StatusLine_SearchEnded(true);
    rig.settle();
    ASSERT_NE(rig.page->HistoryLink().knownOf(1), nullptr);
    EXPECT_EQ(rig.page->HistoryLink().knownOf(1)->id, 8);
    EXPECT_TRUE(rig.marksOf(1).contains("mới"));
    EXPECT_FALSE(rig.marksOf(0).contains("mới"));
}

TEST(MainPageHistory, NothingIsRecordedOnceTheHistoryTurnsOffNorAfterItIsDetached)
{
    HistoryPageRig rig;
    rig.attach();
    rig.answer("10.77.0.10", Hall);
    rig.history.changeState({HistoryState::Kind::FullDisk, {}, QStringLiteral("SQLITE_FULL")});
    rig.settle();
    rig.answer("10.77.0.11", Hall);
    EXPECT_EQ(rig.history.sightings().size(), 1u);

    HistoryPageRig detached;
    detached.attach();
    detached.page->DetachHistory();
    detached.answer("10.77.0.10", Hall);
    EXPECT_TRUE(detached.history.sightings().empty());
    EXPECT_EQ(detached.page->HistoryLink().history(), nullptr);
}

// A state the history can report and the exact sentence the user gets for it.
struct StateCase {
    HistoryState state;
    const char* text; // none: nothing said
    const char* reason;
};

TEST(MainPageHistory, EachWayTheHistoryStandsIsSaidOnceAndDiscoveryGoesOn)
{
    using Kind = HistoryState::Kind;
    const StateCase cases[] = {
        {{Kind::MovedAside, "/state/korvane/devices.sqlite.corrupt-20261226-061500", "not a database"},
         "Tệp lịch sử thiết bị bị hỏng, đã được cất riêng thành devices.sqlite.corrupt-20261226-061500; lịch sử bắt "
         "đầu lại từ đầu.",
         "moved aside, named by its new file name"},
        {{Kind::NewerSchema, {}, "user_version 9"},
         "Lịch sử thiết bị do phiên bản korvane mới hơn ghi: chỉ đọc, lần chạy này không ghi thêm.", "newer schema"},
        {{Kind::ReadOnlyDisk, {}, "SQLITE_READONLY"}, "Ổ đĩa chỉ đọc: lần chạy này không lưu lịch sử thiết bị.",
         "read-only disk"},
        {{Kind::FullDisk, {}, "SQLITE_FULL"}, "Ổ đĩa đầy: lần chạy này không lưu lịch sử thiết bị.", "full disk"},
        {{Kind::Failed, {}, "SQLITE_IOERR"}, "Không mở được lịch sử thiết bị: lần chạy này không lưu lịch sử.",
         "another failure"},
        {{Kind::Erased, {}, {}}, nullptr, "the user turned it off: the menu says so"},
        {{Kind::NotARegularFile, {}, "a FIFO", "/state/korvane/devices.sqlite"},
         "/state/korvane/devices.sqlite không phải là tệp thường: korvane để nguyên nó, lần chạy này không lưu lịch sử "
         "thiết bị.",
         "a FIFO, socket or device in the file's place"},
        {{Kind::SymbolicLink, {}, "ELOOP", "/state/korvane/devices.sqlite"},
         "/state/korvane/devices.sqlite là một liên kết tượng trưng: korvane không đi theo nó, lần chạy này không lưu "
         "lịch sử thiết bị.",
         "a link in the file's place"},
        {{Kind::OtherOwner, {}, "uid 1001", "/state/korvane"},
         "/state/korvane thuộc về người dùng khác: korvane không dùng nó, lần chạy này không lưu lịch sử thiết bị.",
         "another user's folder"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        rig.attach();
        const auto announced = rig.host.status.announced.size();
        rig.history.changeState(c.state);
        rig.settle();
        rig.history.changeState(c.state);
        rig.settle();
        if (!c.text) {
            EXPECT_EQ(rig.host.status.announced.size(), announced);
            continue;
        }
        ASSERT_EQ(rig.host.status.announced.size(), announced + 1) << "said once";
        EXPECT_EQ(rig.host.status.announced.back(), QString::fromUtf8(c.text));
        EXPECT_EQ(rig.host.status.GetText(), QString::fromUtf8(c.text));
        rig.answer("10.77.0.10", Hall);
        EXPECT_EQ(rig.host.list.rows().size(), 1u) << "discovery works as before";
    }
}

// The four numbers are in the argument order of countText. The absent ones are not part of count,
// which is why 0 found can stand next to 2 away.
struct CountCase {
    std::size_t count, unanswered, fresh, absent;
    const char* text;
    const char* reason;
};

// A part whose number is zero is left out altogether, together with its separator. No rig is
// needed, as countText is static and works from its arguments alone.
TEST(MainPageHistory, TheCountSaysHowManyAreNewAndHowManyAreAwayOnlyWhenAny)
{
    const CountCase cases[] = {
        {3, 0, 0, 0, "Tìm thấy 3 thiết bị", "nothing new, nobody away: as before the history"},
        {3, 1, 0, 0, "Tìm thấy 3 thiết bị (1 không phản hồi)", "the stale part alone"},
        {3, 0, 2, 0, "Tìm thấy 3 thiết bị · 2 mới", "new ones"},
        {3, 0, 0, 4, "Tìm thấy 3 thiết bị · 4 vắng", "away ones"},
        {3, 1, 2, 4, "Tìm thấy 3 thiết bị (1 không phản hồi) · 2 mới · 4 vắng", "all, the stale part first"},
        {0, 0, 0, 2, "Tìm thấy 0 thiết bị · 2 vắng", "nobody answered, the site's devices are away"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(ui::StatusLine::countText(c.count, c.unanswered, c.fresh, c.absent), QString::fromUtf8(c.text));
    }
}

// Milliseconds since the epoch for a time in the machine's own zone. The expected marks are
// written in local time too, so the tests hold in whichever zone they run.
platform::HistoryTime localTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A site that knew 10.77.0.10, .12 and, without a MAC address, .13.
class AbsentRowsTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture and leaves three rows: 0 is .10, which answered, 1 is
    // .12 and 2 is .13, both away.
    void SetUp() override
    {
        KnownDevice hall = known(1, 10);
        KnownDevice kho = known(2, 12);
        kho.shownName = QStringLiteral("Kho");
        kho.lastSeen = localTime(2026, 12, 24, 18, 5);
        kho.note = QStringLiteral("sau tủ lạnh");
        kho.vendor = QStringLiteral("Maker Ltd");
        KnownDevice bare = known(3, 13);
        // Without a MAC address this device can only be recognised by its address and link.
        bare.mac.reset();
        // Single-digit day, month, hour and minute, to show the zero padding: 02/01/2026 03:04.
        bare.lastSeen = localTime(2026, 1, 2, 3, 4);
        rig.history.devices.devices = {hall, kho, bare};
        rig.attach();
        // Only .10 answers; the history then has it as seen in this run.
        rig.search([&] {
            rig.answer("10.77.0.10", Hall);
            // Index 0 is hall, the first in the list above. The flag is set inside the search so
            // that the read at its end already finds it.
            rig.history.devices.devices[0].answered = true;
        });
    }

    std::size_t rowOf(const QString& ip) const
    {
        const auto rows = rig.host.list.rows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].Detail == ip && !rows[row].Hidden)
                return row;
        }
        ADD_FAILURE() << "no row for " << ip.toStdString();
        return 0;
    }

    HistoryPageRig rig;
};

TEST_F(AbsentRowsTest, TheSitesDevicesThatDidNotAnswerAreListedBelowUnderTheirHeadingWithWhenLastSeen)
{
    const auto rows = rig.host.list.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].Absent);
    EXPECT_TRUE(rows[0].Section.isEmpty());
    EXPECT_EQ(rows[1].Detail, "10.77.0.12");
    EXPECT_EQ(rows[1].Title, "Kho");
    EXPECT_EQ(rows[2].Detail, "10.77.0.13");
    for (std::size_t row = 1; row < 3; ++row) {
        EXPECT_TRUE(rows[row].Absent);
        EXPECT_FALSE(rows[row].Stale) << "absent is not the stale mark of a row that answered before";
        EXPECT_EQ(rows[row].Section, "Không thấy lần này (2)");
    }
    EXPECT_TRUE(rows[1].Marks.contains("lần cuối: 24/12/2026 18:05"));
    EXPECT_TRUE(rows[2].Marks.contains("lần cuối: 02/01/2026 03:04"));
    EXPECT_FALSE(rows[1].Marks.contains("mới"));
    EXPECT_EQ(rig.page->Status().text(), "Tìm thấy 1 thiết bị · 2 vắng");
    EXPECT_EQ(rig.host.status.announced.back(), "Tìm thấy 1 thiết bị · 2 vắng") << "in the one announcement of the end";

    ASSERT_NE(rig.page->HistoryLink().knownOf(1), nullptr);
    EXPECT_EQ(rig.page->HistoryLink().knownOf(1)->note, "sau tủ lạnh");
    EXPECT_EQ(rig.page->HistoryLink().knownOf(2)->id, 3);

    // Another search that ends the same way lists them once.
    rig.search([&] { rig.answer("10.77.0.10", Hall); });
    EXPECT_EQ(rig.host.list.rows().size(), 3u);
}

TEST_F(AbsentRowsTest, AnAbsentRowShowsItsLastKnownValuesWithTheConsoleOffAndSaysWhy)
{
    rig.host.list.select(1);
    const platform::DevicePanel panel = rig.page->SelectedPanel();
    EXPECT_EQ(panel.name, "Kho");
    EXPECT_EQ(panel.address, "10.77.0.12");
    EXPECT_EQ(panel.mac, HistoryPageRig::macOf(12).text());
    EXPECT_EQ(panel.vendor, "Maker Ltd");
    EXPECT_EQ(panel.interfaceName, "eth1");
    EXPECT_FALSE(panel.consoleUnavailable.isEmpty());
    rig.page->Button_Click();
    rig.page->listViewDevices_ItemInvoked();
    EXPECT_TRUE(rig.launcher.launched.empty());
    const QString reason = QString::fromUtf8("Không mở được trang quản trị: thiết bị không trả lời trong lần tìm này.");
    ASSERT_FALSE(rig.host.status.announced.empty());
    EXPECT_EQ(rig.host.status.announced.back(), reason) << "Enter on the row says why nothing opens";
    const platform::ListCommand console = rig.host.list.openMenu(1).front();
    EXPECT_EQ(console.Label, "Mở trang quản trị");
    ASSERT_TRUE(console.Available);
    EXPECT_FALSE(console.Available()) << "its menu entry is disabled";

    rig.host.list.openMenu(0);
    EXPECT_TRUE(rig.page->SelectedPanel().consoleUnavailable.isEmpty());
    EXPECT_TRUE(console.Available()) << "an answering row's entry is not";
}

TEST_F(AbsentRowsTest, AnAbsentDeviceThatAnswersMovesUpIntoItsOwnRow)
{
    rig.answer("10.77.0.12", QStringLiteral("tamble<Kho mới>z"));
    rig.clock.advance(ui::StatusLine::COUNT_INTERVAL);
    const auto rows = rig.host.list.rows();
    ASSERT_EQ(rows.size(), 3u) << "the same row, not a second";
    EXPECT_FALSE(rows[1].Absent);
    EXPECT_TRUE(rows[1].Section.isEmpty());
    EXPECT_EQ(rows[1].Title, "Kho mới");
    EXPECT_FALSE(rows[1].Marks.join(' ').contains("lần cuối"));
    EXPECT_EQ(rows[2].Section, "Không thấy lần này (1)");
    EXPECT_EQ(rig.page->Status().text(), "Tìm thấy 2 thiết bị · 1 vắng");
    EXPECT_EQ(rig.history.sightings().back().address, "10.77.0.12");
    rig.host.list.select(1);
    EXPECT_TRUE(rig.page->SelectedPanel().consoleUnavailable.isEmpty());
}

TEST_F(AbsentRowsTest, AnAbsentDeviceThatAnswersFromANewAddressLeavesNoSecondRow)
{
    rig.neighbours->set(QStringLiteral("10.77.0.20"), 3, HistoryPageRig::macOf(12));
    rig.answer("10.77.0.20", QStringLiteral("tamble<Kho>z"));
    rig.clock.advance(ui::StatusLine::COUNT_INTERVAL);
    const auto rows = rig.host.list.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1].Hidden) << "its device answers in the new row";
    EXPECT_FALSE(rows[3].Absent);
    EXPECT_FALSE(rows[3].Marks.contains("mới")) << "known on the site under its MAC address";
    EXPECT_EQ(rows[2].Section, "Không thấy lần này (1)");
    EXPECT_EQ(rig.page->Status().text(), "Tìm thấy 2 thiết bị · 1 vắng");

    // The old place answering again does not bring the hidden row back.
    rig.answer("10.77.0.12", QStringLiteral("tamble<Kho>z"));
    EXPECT_TRUE(rig.host.list.rows()[1].Hidden);
}

TEST(MainPageHistory, ARowIsMarkedNewAgainstTheSiteOfItsOwnLink)
{
    HistoryPageRig rig;
    rig.history.devices.devices = {known(1, 10)};
    // eth2's site knows .20, without a MAC address: by its address on eth2.
    KnownDevice store = known(2, 10);
    store.mac.reset();
    store.address = QStringLiteral("10.78.0.20");
    store.interfaceName = QStringLiteral("eth2");
    const platform::SiteKey eth2Site{QStringLiteral("10.78.0.0/24"), std::nullopt};
    rig.history.bySite = {{eth2Site, {{}, {store}}}};
    rig.attach();
    rig.search([&] {
        rig.answer("10.77.0.10", Hall);
        rig.answer("10.77.0.11", Hall);
        rig.answer("10.78.0.20", Hall, QStringLiteral("eth2"));
        rig.answer("10.78.0.21", Hall, QStringLiteral("eth2"));
    });
    EXPECT_EQ(rig.page->HistoryLink().currentSite(), HistoryPageRig::site());
    const bool fresh[] = {false, true, false, true};
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_EQ(rig.marksOf(row).contains("mới"), fresh[row]) << "row " << row;
    EXPECT_EQ(rig.page->Status().text(), "Tìm thấy 4 thiết bị · 2 mới") << "one new device on each link";
    const auto asked = rig.history.asked();
    EXPECT_NE(std::find(asked.begin(), asked.end(), eth2Site), asked.end());
}

// A search without answers, varied by what the history remembers and by what the host knows of its
// own network.
struct SilentVisitCase {
    bool remembered;   // the history knows two devices of the site
    bool eth2First;    // the link without the default route listed first
    bool gatewayKnown;
    const char* status;
    std::size_t absentRows;
    const char* reason;
};

// The maker line of an away row reads as it did while the device answered.
TEST(MainPageHistory, AnAwayDevicesMakerReadsAsItDidWhenItAnswered)
{
    const struct {
        platform::MacAddress mac;
        QString vendor; // as the history kept it
        QString shown;
        const char* reason;
    } cases[] = {
        {{{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}}, {}, QString::fromUtf16(KeLibs::LocallyAdministeredText),
         "a random address has no maker to keep, and is not read as unregistered"},
        {{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01}}, QStringLiteral("Maker Ltd"), QStringLiteral("Maker Ltd"),
         "a registered address keeps its maker"},
        {{{0x00, 0x99, 0x99, 0x00, 0x00, 0x01}}, {}, QString::fromUtf8("không có trong sổ đăng ký IEEE"),
         "an address in no block stays unregistered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        KnownDevice away = known(1, 10);
        away.mac = c.mac;
        away.vendor = c.vendor;
        rig.history.devices.devices = {away};
        rig.attach();
        rig.search([] {});
        ASSERT_EQ(rig.host.list.rows().size(), 1u);
        rig.host.list.select(0);
        EXPECT_EQ(rig.page->SelectedPanel().vendor, c.shown);
    }
}

TEST(MainPageHistory, ASearchNobodyAnswersListsTheDevicesOfTheSiteTheHostIsOnAsAway)
{
    const char* const hint = "Không tìm thấy thiết bị nào. Nếu máy có tường lửa, hãy cho phép gói UDP đến cổng 2689.";
    const QByteArray silent = ui::silentGatewayText(QStringLiteral("10.77.0.254")).toUtf8();
    const QByteArray away =
        QByteArray("Tìm thấy 0 thiết bị · 2 vắng. Nếu máy có tường lửa, hãy cho phép gói UDP đến cổng 2689.");
    const SilentVisitCase cases[] = {
        {true, false, true, away.constData(), 2,
         "every device switched off: all listed as away, the firewall hint beside them"},
        {true, true, true, away.constData(), 2, "the default route's link before the one listed first"},
        {true, false, false, silent.constData(), 0,
         "the gateway asked does not answer: no site rather than another one, and the user is told"},
        {false, false, true, hint, 0, "nothing remembered of the site: the firewall hint stays"},
    };
    for (const SilentVisitCase& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        if (c.eth2First) {
            std::reverse(rig.network->interfaces.begin(), rig.network->interfaces.end());
            rig.network->publish();
        }
        if (!c.gatewayKnown)
            rig.neighbours->remove(QStringLiteral("10.77.0.254"), 3);
        if (c.remembered)
            rig.history.devices.devices = {known(1, 10), known(2, 12)};
        rig.attach();
        rig.search([] {});
        const auto rows = rig.host.list.rows();
        ASSERT_EQ(rows.size(), c.absentRows);
        for (const auto& row : rows) {
            EXPECT_TRUE(row.Absent);
            EXPECT_EQ(row.Section, "Không thấy lần này (2)");
        }
        EXPECT_EQ(rig.page->Status().text(), QString::fromUtf8(c.status));
        ASSERT_FALSE(rig.host.status.announced.empty());
        EXPECT_EQ(rig.host.status.announced.back(), QString::fromUtf8(c.status)) << "the end's announcement says it";
        if (c.gatewayKnown) {
            ASSERT_FALSE(rig.history.asked().empty());
            EXPECT_EQ(rig.history.asked().back(), HistoryPageRig::site());
        } else {
            EXPECT_TRUE(rig.history.asked().empty());
        }
    }
}

TEST(MainPageHistory, ThePanelSaysTheAddressAndNameADeviceHadBeforeThisVisit)
{
    const platform::HistoryTime later = QDateTime::currentMSecsSinceEpoch() + 60'000;
    struct Case {
        std::vector<platform::EarlierValue> addresses, names;
        bool alsoAtTheEarlierAddress; // the device answers there too in this run
        const char* text;
        const char* reason;
        std::vector<platform::EarlierValue> deviceNames = {};
    } cases[] = {
        {{{"10.77.0.5", later}}, {}, false, "Địa chỉ trước: 10.77.0.5", "moved to another address since the last visit"},
        {{}, {{"tamble-old", later}}, false, "Tên trước: tamble-old", "renamed since the last visit"},
        {{{"10.77.0.5", later}, {"10.77.0.4", 1}}, {{"tamble-old", later}}, false,
         "Địa chỉ trước: 10.77.0.5\nTên trước: tamble-old", "both, the newest earlier value only"},
        {{{"10.77.0.5", 1}}, {{"tamble-old", 1}}, false, "", "changed on an earlier visit: nothing new to say"},
        {{{"10.77.0.5", later}}, {{"tamble-old", later}}, true, "Tên trước: tamble-old",
         "one device at two addresses in this run moved from neither"},
        {{}, {}, false, "Tên thiết bị trước: tamble-old", "its own name changed under the same shown name",
         {{"tamble-old", later}}},
        {{}, {{"tamble-old", later}}, false, "Tên trước: tamble-old", "the name listed was its own: said once",
         {{"tamble-old", later}}},
        {{}, {{"Kho", later}}, false, "Tên trước: Kho\nTên thiết bị trước: tamble-old", "both names changed",
         {{"tamble-old", later}}},
        {{}, {}, false, "", "its own name changed on an earlier visit", {{"tamble-old", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        KnownDevice device = known(7, 10);
        device.earlierAddresses = c.addresses;
        device.earlierNames = c.names;
        device.earlierDeviceNames = c.deviceNames;
        rig.history.devices.devices = {device};
        rig.attach();
        if (c.alsoAtTheEarlierAddress) {
            rig.neighbours->set(QStringLiteral("10.77.0.5"), 3, HistoryPageRig::macOf(10));
            rig.answer("10.77.0.5", Hall);
        }
        rig.answer("10.77.0.10", Hall);
        rig.host.list.select(0);
        EXPECT_EQ(rig.page->SelectedPanel().earlier, QString::fromUtf8(c.text));
    }
}

TEST(MainPageHistory, TheCountAndTheWindowAreToldOfTheDevicesNewOnTheSiteOnce)
{
    HistoryPageRig rig;
    QStringList told;
    rig.page->SetEvents({.searchStarted = {},
                         .deviceAdded = {},
                         .searchEnded = {},
                         .exportRequested = {},
                         .newOnSite = [&](const KeServices::Models::DeviceModels& device) { told << device.IP; }});
    rig.history.devices.devices = {known(7, 10)};
    EXPECT_EQ(rig.page->HistoryLink().siteName(), "");
    rig.attach();
    rig.search([&] {
        rig.answer("10.77.0.10", Hall);
        rig.answer("10.77.0.11", Hall);
        rig.answer("10.77.0.12", Hall);
    });
    EXPECT_EQ(rig.page->Status().text(), "Tìm thấy 3 thiết bị · 2 mới");
    EXPECT_EQ(told, (QStringList{"10.77.0.11", "10.77.0.12"})) << "once each, the known one not";
    EXPECT_EQ(rig.page->HistoryLink().siteName(), "10.77.0.0/24") << "the subnet of a site the user has not named";
    rig.history.devices.siteName = QStringLiteral("Kho");
    rig.search([&] { rig.answer("10.77.0.11", Hall); });
    EXPECT_EQ(rig.page->HistoryLink().siteName(), "Kho");
    EXPECT_EQ(told.size(), 2);
}

} // namespace
} // namespace korvane::tests

namespace korvane::tests {
namespace {

struct SiteMatchCase {
    std::vector<KnownDevice> remembered;
    std::vector<std::pair<int, int>> answers; // host of 10.77.0.x on eth1, host of the MAC its neighbour entry gives
    std::vector<std::int64_t> heldBy;         // the record each row stands for, in answer order
    const char* status;
    const char* reason;
};

std::vector<KnownDevice> aliases(int count)
{
    std::vector<KnownDevice> devices;
    for (int host = 1; host <= count; ++host) {
        KnownDevice device = known(host, host);
        device.mac = HistoryPageRig::macOf(1);
        devices.push_back(device);
    }
    return devices;
}

// The page finds each row's remembered device by the rule the history
// writes by, so its marks, its away rows and its count agree with it.
TEST(MainPageHistory, EachRowStandsForTheRecordTheHistoryWritesItsAnswerTo)
{
    std::vector<std::pair<int, int>> twoHundred;
    std::vector<std::int64_t> eachItsOwn;
    for (int host = 1; host <= 200; ++host) {
        twoHundred.emplace_back(host, 1);
        eachItsOwn.push_back(host);
    }
    const SiteMatchCase cases[] = {
        {aliases(200), twoHundred, eachItsOwn, "Tìm thấy 200 thiết bị",
         "one MAC at 200 addresses is a device at each: none new, none away"},
        {{known(1, 30)}, {{31, 30}}, {1}, "Tìm thấy 1 thiết bị",
         "its MAC at a new address, the old one silent: the device moved"},
        {{known(1, 30), known(2, 32)}, {{31, 30}, {32, 32}}, {1, 2}, "Tìm thấy 2 thiết bị",
         "a move beside a device that stayed"},
    };
    for (const SiteMatchCase& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        for (const auto& [host, macHost] : c.answers)
            rig.neighbours->set(QStringLiteral("10.77.0.%1").arg(host), 3, HistoryPageRig::macOf(macHost));
        rig.history.devices.devices = c.remembered;
        rig.attach();
        rig.search([&] {
            for (const auto& answer : c.answers)
                rig.answer(QStringLiteral("10.77.0.%1").arg(answer.first), Hall);
        });
        EXPECT_EQ(rig.page->Status().text().toStdString(), c.status);
        ASSERT_EQ(rig.host.list.rows().size(), c.heldBy.size()) << "no row away";
        for (std::size_t row = 0; row < c.heldBy.size(); ++row) {
            const KnownDevice* held = rig.page->HistoryLink().knownOf(row);
            ASSERT_NE(held, nullptr) << "row " << row;
            EXPECT_EQ(held->id, c.heldBy[row]) << "row " << row;
            EXPECT_FALSE(rig.marksOf(row).contains("mới")) << "row " << row;
        }
    }
}

// The neighbour table has no entry for the device at its first answer.
TEST(MainPageHistory, AnAnswerReadBeforeItsMacIsItsRecordAtItsAddressAndStaysItOnceTheMacArrives)
{
    HistoryPageRig rig;
    KnownDevice hall = known(7, 20);
    hall.note = QStringLiteral("cạnh cửa");
    rig.history.devices.devices = {hall};
    rig.neighbours->remove(QStringLiteral("10.77.0.20"), 3);
    rig.attach();
    rig.search([&] { rig.answer(QStringLiteral("10.77.0.20"), Hall); });
    EXPECT_EQ(rig.page->Status().text().toStdString(), "Tìm thấy 1 thiết bị") << "neither new nor a second row away";
    ASSERT_EQ(rig.host.list.rows().size(), 1u);
    EXPECT_FALSE(rig.marksOf(0).contains("mới"));
    ASSERT_NE(rig.page->HistoryLink().knownOf(0), nullptr);
    EXPECT_EQ(rig.page->HistoryLink().knownOf(0)->id, 7);
    EXPECT_EQ(rig.host.list.rows().at(0).Note, hall.note);

    rig.neighbours->set(QStringLiteral("10.77.0.20"), 3, HistoryPageRig::macOf(20));
    rig.search([&] { rig.answer(QStringLiteral("10.77.0.20"), Hall); });
    ASSERT_FALSE(rig.history.sightings().empty());
    EXPECT_EQ(rig.history.sightings().back().mac, HistoryPageRig::macOf(20)) << "recorded with its MAC now";
    ASSERT_NE(rig.page->HistoryLink().knownOf(0), nullptr);
    EXPECT_EQ(rig.page->HistoryLink().knownOf(0)->id, 7) << "the same record";
    EXPECT_FALSE(rig.marksOf(0).contains("mới"));
    EXPECT_EQ(rig.page->Status().text().toStdString(), "Tìm thấy 1 thiết bị");
}

} // namespace
} // namespace korvane::tests
