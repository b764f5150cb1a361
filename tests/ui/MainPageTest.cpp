#include "ui/MainPage.h"

#include "platform/EventLoopDispatcher.h"
#include "platform/PortInUseError.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeClipboard.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/fakes/FakeMessageDialogs.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/ui/FakePageHost.h"
#include "tests/ui/FakeUpdateCheck.h"
#include "tests/ui/RecordingDispatcher.h"
#include "ui/PageKeys.h"
#include "ui/StatusLine.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace korvane::tests {
namespace {

using KeServices::Models::DeviceModels;
using platform::DispatchPriority;
using platform::Visibility;

// Appended to strings at run time, because a QString made from a plain character literal ends at
// the first NUL and would lose it.
const QChar NUL(u'\0');

// A page over fakes. `dispatcher` is the page's UI-thread dispatcher.
class PageRig {
public:
    // `prepare` sets the socket and the host up before the page's first ping.
    explicit PageRig(platform::Dispatcher& dispatcher, FakePageHost::Markup markup = FakePageHost::Markup::Connected,
                     const std::function<void(fakes::FakeDatagramSocket&)>& prepare = {},
                     const std::function<void(FakePageHost&, fakes::FakeDatagramSocket&)>& prepareHost = {})
        : host(dispatcher, markup)
    {
        // Ownership moves into the page's services a few lines below. The raw pointer is kept so
        // that tests can still script replies and count writes, and it must not be used once the
        // page is gone.
        auto fakeSocket = std::make_unique<fakes::FakeDatagramSocket>();
        socket = fakeSocket.get();
        if (prepare)
            prepare(*socket);
        // Runs after the socket is set up and before the page exists, so a hook placed on the host
        // here already sees what the constructor does.
        if (prepareHost)
            prepareHost(host, *socket);
        page = std::make_unique<MainPage>(MainPageServices{
            host,
            view,
            clock,
            std::move(fakeSocket),
            std::make_shared<fakes::FakeNetworkInformation>(),
            ui::ConsoleDesktop{launcher, clipboard, dialogs},
            update.context(dispatcher),
        });
    }

    // Keeps the order of the page's records, so a comparison with it checks order as well as
    // content.
    std::vector<QString> listedAddresses() const
    {
        std::vector<QString> addresses;
        for (const DeviceModels& device : page->Devices())
            addresses.push_back(device.IP);
        return addresses;
    }

    FakePageHost host;
    FakeApplicationView view;
    fakes::FakeClock clock;
    fakes::FakeLauncher launcher;
    fakes::FakeClipboard clipboard;
    fakes::FakeMessageDialogs dialogs;
    FakeUpdateCheck update;
    fakes::FakeDatagramSocket* socket = nullptr;
    // Declared last and therefore destroyed first, while the fakes it was built over still stand.
    // A test can also reset() it to end the page alone.
    std::unique_ptr<MainPage> page;
};

class MainPageTest : public ::testing::Test {
protected:
    // Reports as the network thread would, then lets the UI thread catch up.
    void report(const QString& ip, const QString& name)
    {
        rig.page->Zelvoxa_DeviceFound(ip, name);
        dispatcher.runAll();
    }

    // Must stay above `rig`: members are built in order of declaration, and the rig's constructor
    // takes a reference to this one.
    RecordingDispatcher dispatcher;
    PageRig rig{dispatcher};
};

// One reported name and the record expected from it. When `listed` is false the three strings
// after it are not read.
struct RecordCase {
    QString name;
    bool listed;
    QString Name;
    QString RealName;
    QString title; // the row's display name
    const char* reason;
};

TEST_F(MainPageTest, BuildsTheRecordFromTheReportedName)
{
    // The name is cut at '<' and empty pieces are dropped. The first piece becomes RealName, and
    // the second, less its last two units, becomes Name: "ruskel<Hall>z" gives "ruskel" and
    // "Hall>z", hence "Hall". With "tamble<>z" the second piece is ">z", which leaves nothing, so
    // the title falls back to RealName. The model code must open the name in exact case, but more
    // text may follow it, as in "tamble2".
    const RecordCase cases[] = {
        {"tamble", true, "", "tamble", "tamble", "bare model code"},
        {QString("tamble") + NUL, true, "", QString("tamble") + NUL, QString("tamble") + NUL,
         "as delivered: the NUL stays in RealName"},
        {"tamble2", true, "", "tamble2", "tamble2", "prefix test"},
        {"ruskel<Hall>z", true, "Hall", "ruskel", "Hall", "two units after the display name"},
        {QString("ruskel<Hall>") + NUL, true, "Hall", "ruskel", "Hall", "as delivered: '>' and NUL come off"},
        {"vispen<<Hall>z", true, "Hall", "vispen", "Hall", "empty piece between markers dropped"},
        {"vispen<A>z<B>z", true, "A", "vispen", "A", "third piece ignored"},
        {QString("vispen<Phòng khách>") + NUL, true, "Phòng khách", "vispen", "Phòng khách", "non-ASCII name"},
        {"tamble<", true, "", "tamble", "tamble", "no second piece: listed under its reported name"},
        {"tamble<<<", true, "", "tamble", "tamble", "only markers after the first piece"},
        {"tamble<x", true, "", "tamble", "tamble", "second piece shorter than two units"},
        {"tamble<>z", true, "", "tamble", "tamble", "second piece of exactly two units"},
        {"Tamble", false, "", "", "", "case-sensitive"},
        {"xtamble", false, "", "", "", "anchored at the start"},
        {"tambl", false, "", "", "", "a code cut short"},
        {"<tamble>z", false, "", "", "", "marker before the code"},
        {"", false, "", "", "", "empty name"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingDispatcher ui;
        PageRig page(ui);
        page.page->Zelvoxa_DeviceFound("192.168.1.20", c.name);
        // Dropped reports cost the UI thread nothing.
        EXPECT_EQ(ui.pending(), c.listed ? 1u : 0u);
        ui.runAll();
        if (!c.listed) {
            EXPECT_TRUE(page.page->Devices().empty());
            EXPECT_EQ(page.host.list.appended, 0);
            continue;
        }
        // Guards the front() below, which is undefined on an empty list. A failure here ends the
        // whole test, so the later cases are not run.
        ASSERT_EQ(page.page->Devices().size(), 1u);
        const DeviceModels& device = page.page->Devices().front();
        EXPECT_EQ(device.Name, c.Name);
        EXPECT_EQ(device.RealName, c.RealName);
        EXPECT_EQ(device.IP, "192.168.1.20");
        // A report carries an address and a name and nothing else, so this field has no source
        // yet.
        EXPECT_TRUE(device.Key.isEmpty());
        const auto rows = page.host.list.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Title, c.title);
        EXPECT_EQ(rows[0].Detail, "192.168.1.20");
    }
}

struct Report {
    QString ip;
    QString name;
};

struct Listing {
    QString ip;
    QString RealName;
};

// `reports` are all delivered before the dispatcher runs, and `listed` is the outcome in row
// order.
struct DuplicateCase {
    std::vector<Report> reports;
    std::vector<Listing> listed;
    const char* reason;
};

TEST_F(MainPageTest, ListsOneRecordPerAddressInOrderOfAcceptance)
{
    const DuplicateCase cases[] = {
        {{{"10.0.0.1", "tamble-a"}, {"10.0.0.1", "ruskel-b"}}, {{"10.0.0.1", "ruskel-b"}},
         "same address twice: one record, named as it answered last"},
        {{{"10.0.0.1", "vispen"}, {"10.0.0.2", "vispen"}}, {{"10.0.0.1", "vispen"}, {"10.0.0.2", "vispen"}},
         "same name, two addresses: two records in order"},
        {{{"fe80::a", "tamble"}, {"FE80::A", "tamble"}}, {{"fe80::a", "tamble"}, {"FE80::A", "tamble"}},
         "addresses compare case-sensitively"},
        {{{"10.0.0.1", "Tamble"}, {"10.0.0.1", "tamble"}}, {{"10.0.0.1", "tamble"}},
         "a dropped report does not take the address"},
        {{{"10.0.0.3", "tamble"}, {"10.0.0.1", "ruskel"}, {"10.0.0.3", "vispen"}, {"10.0.0.2", "vispen"}},
         {{"10.0.0.3", "vispen"}, {"10.0.0.1", "ruskel"}, {"10.0.0.2", "vispen"}},
         "acceptance order, not address order; a rename keeps the row's place"},
    };
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingDispatcher ui;
        PageRig page(ui);
        for (const Report& r : c.reports)
            page.page->Zelvoxa_DeviceFound(r.ip, r.name);
        // The duplicate test runs when the step runs, not at the report.
        ui.runAll();
        const auto& devices = page.page->Devices();
        // The sizes must agree before the loop below indexes both lists by the same `i`.
        ASSERT_EQ(devices.size(), c.listed.size());
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(devices[i].IP, c.listed[i].ip);
            EXPECT_EQ(devices[i].RealName, c.listed[i].RealName);
        }
        EXPECT_EQ(page.host.list.rows().size(), c.listed.size());
    }
}

namespace {

// Counts the warnings of one logging category while it lives.
class WarningCounter {
public:
    // current_ is set before the handler is installed, since a message may arrive as soon as it is
    // and the handler reads current_ without a null check. `category` is kept as a pointer, not
    // copied, so it has to outlive the counter.
    explicit WarningCounter(const char* category) : category_(category)
    {
        current_ = this;
        previous_ = qInstallMessageHandler(&WarningCounter::handle);
    }
    // The reverse order of the constructor: the earlier handler comes back first, and then
    // current_ can be cleared without the handler finding it null.
    ~WarningCounter()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }

    int count = 0;

private:
    // Static because Qt takes a plain function pointer, so the object is reached through current_.
    // That allows one live counter at a time; a second would take over the pointer. Messages are
    // not passed on to the earlier handler, so while a counter lives the log output is silent.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString&)
    {
        if (type == QtWarningMsg && context.category && qstrcmp(context.category, current_->category_) == 0)
            ++current_->count;
    }

    static inline WarningCounter* current_ = nullptr;
    const char* category_;
    QtMessageHandler previous_ = nullptr;
};

QString addressNumber(std::size_t n)
{
    return QStringLiteral("10.%1.%2.%3").arg(n >> 16 & 0xFF).arg(n >> 8 & 0xFF).arg(n & 0xFF);
}

} // namespace

// Spoofed senders must not grow the list without bound: it stops at its cap,
// says so once in the log, and a listed address still changes nothing.
TEST_F(MainPageTest, TheListStopsAtItsCapAndWarnsOnce)
{
    // The number is pinned as well as read from the page, because the status text expected below
    // spells it out.
    const std::size_t cap = MainPage::MaxDevices;
    ASSERT_EQ(cap, 65536u);
    WarningCounter warnings("korvane.discovery");
    // Fills the list exactly: the numbers 0 to cap - 1 are all different addresses, so no report
    // is taken for a repeat.
    for (std::size_t n = 0; n < cap; ++n)
        rig.page->Zelvoxa_DeviceFound(addressNumber(n), QStringLiteral("tamble"));
    dispatcher.runAll();
    ASSERT_EQ(rig.page->Devices().size(), cap);
    EXPECT_EQ(warnings.count, 0) << "a full list is no fault until something is dropped";
    const QString full = QString::fromUtf8("Danh sách đã đủ 65536 thiết bị; thiết bị mới không được thêm nữa.");
    EXPECT_EQ(rig.page->Status().text(), full) << "the user learns that new devices will not appear";

    struct Case {
        QString ip;
        const char* reason;
    };
    const Case cases[] = {
        {addressNumber(cap), "a new address beyond the cap is dropped"},
        {addressNumber(cap + 1), "and the next one too, without a second warning"},
        {addressNumber(0), "a listed address answering again adds no row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        report(c.ip, QStringLiteral("tamble"));
        EXPECT_EQ(rig.page->Devices().size(), cap);
        EXPECT_EQ(rig.page->Devices().back().IP, addressNumber(cap - 1));
        EXPECT_EQ(warnings.count, 1) << "one warning, not one per datagram";
        EXPECT_EQ(rig.page->Status().text(), full);
    }
    EXPECT_EQ(rig.host.list.rows().size(), cap);
}

// Looks at the page on both sides of runAll(): before it there is just a queued step of High
// priority, after it there is the record and one appended row.
TEST_F(MainPageTest, AReportSchedulesTheUpdateAtHighAndTouchesNothingUntilItRuns)
{
    rig.page->Zelvoxa_DeviceFound("10.0.0.7", "ruskel");
    EXPECT_EQ(dispatcher.priorities, std::vector{DispatchPriority::High});
    EXPECT_TRUE(rig.page->Devices().empty());
    EXPECT_EQ(rig.host.list.appended, 0);

    dispatcher.runAll();
    ASSERT_EQ(rig.page->Devices().size(), 1u);
    EXPECT_EQ(rig.host.list.appended, 1);
    // Bound once, when the list was connected; an addition is an append, not a re-bind.
    ASSERT_EQ(rig.host.list.bindings.size(), 1u);
    EXPECT_NE(rig.host.list.bindings[0], nullptr);

    // The name is the same as before on purpose. A different one would rename the record, and the
    // row would then have a reason to change.
    rig.page->Zelvoxa_DeviceFound("10.0.0.7", "ruskel");
    dispatcher.runAll();
    EXPECT_EQ(rig.host.list.appended, 1) << "a known address appends nothing";
    EXPECT_TRUE(rig.host.list.changed.empty()) << "nor changes a row that was not marked";
}

// A flood costs the UI thread one waiting answer per sender, however often
// each answers, and work queued meanwhile is not held back for its length.
TEST_F(MainPageTest, AFloodWaitsAsOneAnswerPerSenderAndLetsOtherWorkThroughBetweenSteps)
{
    // One address answers 1000 times, as tamble-0 to tamble-999, and 200 others answer once each.
    // That makes 1200 reports but 201 senders, and for the first sender the last name is the one
    // that counts.
    for (int n = 0; n < 1000; ++n)
        rig.page->Zelvoxa_DeviceFound("10.0.0.7", QStringLiteral("tamble-%1").arg(n));
    for (int n = 1; n <= 200; ++n)
        rig.page->Zelvoxa_DeviceFound(QStringLiteral("10.0.1.%1").arg(n), QStringLiteral("ruskel"));
    EXPECT_EQ(dispatcher.pending(), 1u) << "one step for the UI thread, not one per datagram";

    // Optional, so that "the other work never ran" can be told from "it ran and saw an empty
    // list".
    std::optional<std::size_t> listedWhenOtherWorkRan;
    // Queued while the page's first step is already waiting. It can see a count between 1 and 200
    // only if that step lists part of the answers and puts the rest behind this work; one long
    // step would show it all 201.
    dispatcher.RunAsync(DispatchPriority::Normal, [&] { listedWhenOtherWorkRan = rig.page->Devices().size(); });
    dispatcher.runAll();
    ASSERT_EQ(rig.page->Devices().size(), 201u);
    EXPECT_EQ(rig.page->Devices().front().RealName, "tamble-999") << "the sender's latest answer";
    ASSERT_TRUE(listedWhenOtherWorkRan);
    EXPECT_GT(*listedWhenOtherWorkRan, 0u) << "the first answers go ahead at once";
    EXPECT_LT(*listedWhenOtherWorkRan, 201u) << "the rest of the flood waits behind the other work";
}

TEST_F(MainPageTest, ListsADeviceThatAnswersThroughItsService)
{
    // A device answers with "ping:" + its name; the service reports it as
    // "ing:" + name + NUL, less the prefix.
    const QByteArray reply = "ping:ruskel<Hall>";
    // The reply is framed by the service's own packing function, so the test follows that format
    // if it changes. The cast is needed because QByteArray holds char and the function takes
    // unsigned bytes.
    const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()), static_cast<std::size_t>(reply.size())));
    fakes::FakeDatagramMessage message("192.168.1.40", frame);
    rig.socket->deliver(message);
    // Delivery runs the service and the page's report at once, but the list waits for the
    // dispatcher just as it does for a direct report.
    EXPECT_TRUE(rig.page->Devices().empty());

    dispatcher.runAll();
    ASSERT_EQ(rig.page->Devices().size(), 1u);
    EXPECT_EQ(rig.page->Devices()[0].Name, "Hall");
    EXPECT_EQ(rig.page->Devices()[0].RealName, "ruskel");
    EXPECT_EQ(rig.page->Devices()[0].IP, "192.168.1.40");
}

TEST_F(MainPageTest, ReportsFromNetworkThreadsAreListedOnTheUiThread)
{
    // Uses a real event loop in place of the recording dispatcher. This thread acts as the UI
    // thread and runs the queued work in runUntil() and drain().
    platform::EventLoopDispatcher ui;
    PageRig page(ui);
    constexpr int threads = 4;
    constexpr int addresses = 300;
    std::vector<std::thread> network;
    for (int t = 0; t < threads; ++t) {
        network.emplace_back([&page, t] {
            // Every thread reports every address, from its own start.
            for (int i = 0; i < addresses; ++i) {
                const int a = (i + t * 37) % addresses;
                page.page->Zelvoxa_DeviceFound(QString("10.1.%1.%2").arg(a / 256).arg(a % 256), "vispen");
            }
        });
    }
    // The threads use `page` by reference, so they must finish before it goes out of scope. After
    // the joins no further report can arrive.
    for (std::thread& thread : network)
        thread.join();
    EXPECT_TRUE(ui.runUntil([&] { return page.page->Devices().size() == addresses; }, std::chrono::seconds(10)));
    // runUntil() stops as soon as 300 records exist. Draining runs whatever is still queued, so a
    // duplicate row added late would show in the counts below.
    ui.drain();
    EXPECT_EQ(page.page->Devices().size(), static_cast<std::size_t>(addresses));
    EXPECT_EQ(page.host.list.rows().size(), static_cast<std::size_t>(addresses));
}

TEST_F(MainPageTest, SelectionShowsThePanelAndSurvivesArrivals)
{
    report("10.0.0.1", "tamble");
    report("10.0.0.2", QString("ruskel<Bếp>") + NUL);
    int changes = 0;
    // Set after the two arrivals, so `changes` counts from the selection onwards.
    rig.page->SetSelectedDeviceChanged([&] { ++changes; });

    rig.host.list.select(1);
    ASSERT_NE(rig.page->SelectedDevice(), nullptr);
    EXPECT_EQ(rig.page->SelectedDevice(), &rig.page->Devices()[1]);
    EXPECT_EQ(rig.page->SelectedDevice()->Name, "Bếp");
    EXPECT_EQ(rig.host.panel.GetVisibility(), Visibility::Visible);
    EXPECT_EQ(changes, 1);

    // The selection is the user's: devices that arrive leave it, and the panel, alone.
    report("10.0.0.3", "vispen");
    report("10.0.0.4", "tamble");
    EXPECT_EQ(rig.host.list.SelectedIndex(), std::optional<std::size_t>(1));
    // Compared with where the record lies now, not with a pointer taken earlier, because adding
    // records may move them.
    EXPECT_EQ(rig.page->SelectedDevice(), &rig.page->Devices()[1]);
    EXPECT_EQ(rig.host.panel.GetVisibility(), Visibility::Visible);
    EXPECT_EQ(changes, 1) << "no selection change is reported for an arrival";

    // The console opens for the device that was selected before the arrivals, which shows that the
    // click follows the selection and not the newest row.
    rig.host.console.click();
    ASSERT_EQ(rig.launcher.launched.size(), 1u);
    EXPECT_EQ(rig.launcher.launched[0].toString(), "http://10.0.0.2:8080/");
}

TEST_F(MainPageTest, RefreshPingsAgainAndKeepsTheList)
{
    report("10.0.0.1", "tamble");
    report("10.0.0.2", "ruskel");
    report("10.0.0.3", "vispen");
    const std::size_t pings = rig.socket->writes.size();
    ASSERT_EQ(pings, 1u); // the page's first ping, at construction

    // The ping is written within the click itself; the dispatcher is not run before the writes are
    // counted.
    rig.host.updateList.click();
    EXPECT_EQ(rig.socket->writes.size(), pings + 1);
    EXPECT_EQ(rig.page->Devices().size(), 3u);

    report("10.0.0.2", "ruskel");
    report("10.0.0.9", "tamble");
    EXPECT_EQ(rig.listedAddresses(), (std::vector<QString>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.9"}));
}

TEST_F(MainPageTest, TellsTheWindowOfSearchesNewRowsAndExportsAndSelectsARowByAddress)
{
    std::vector<QString> events;
    // Set after the page was built, so the first ping sent at construction leaves no "started" at
    // the head of the list.
    rig.page->SetEvents(MainPage::Events{
        .searchStarted = [&] { events.push_back("started"); },
        .deviceAdded = [&](const DeviceModels& device) { events.push_back("added " + device.IP); },
        .searchEnded = [&] { events.push_back("ended"); },
        .exportRequested = [&] { events.push_back("export"); },
    });
    report("10.0.0.1", "tamble");
    report("10.0.0.1", "tamble"); // answered again: no new row
    report("10.0.0.2", "nomodel"); // not listed
    rig.host.updateList.click();
    report("10.0.0.3", "vispen");
    rig.page->StatusLine_SearchEnded(false); // asked nobody
    rig.page->StatusLine_SearchEnded(true);
    EXPECT_TRUE(rig.host.press("Ctrl+E"));
    const auto& commands = rig.host.list.openMenu(0);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[3].Label, "Xuất danh sách…");
    EXPECT_EQ(commands[3].Shortcut, "Ctrl+E") << "the menu names the key";
    commands[3].Invoked();
    // The whole sequence is compared, so it also proves what must not be told: the repeated
    // answer, the unlisted name and the search that asked nobody add no entry. The two exports
    // come from the key and from the menu, in that order.
    EXPECT_EQ(events, (std::vector<QString>{"added 10.0.0.1", "started", "added 10.0.0.3", "ended", "export", "export"}));

    EXPECT_TRUE(rig.page->SelectDevice("10.0.0.3"));
    ASSERT_NE(rig.page->SelectedDevice(), nullptr);
    EXPECT_EQ(rig.page->SelectedDevice()->IP, "10.0.0.3");
    EXPECT_FALSE(rig.page->SelectDevice("10.0.0.9")) << "not listed";
}

TEST_F(MainPageTest, OnlyF11TogglesFullScreen)
{
    struct KeyCase {
        int key;
        bool fullScreenBefore;
        bool fullScreenAfter;
        const char* reason;
    } const cases[] = {
        {122, false, true, "F11 enters"},
        {122, true, false, "F11 leaves"},
        {121, false, false, "F10"},
        {123, true, true, "F12"},
        {0, false, false, "no key"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // The view's state is set directly and its counter cleared, so each case sees just the
        // requests of its own key.
        rig.view.fullScreen = c.fullScreenBefore;
        rig.view.requests = 0;
        rig.host.keyUp(c.key);
        EXPECT_EQ(rig.view.fullScreen, c.fullScreenAfter);
        // The request count matters as well as the final state: a key that asked for the mode
        // already in force would leave the state right and still be wrong.
        EXPECT_EQ(rig.view.requests, c.fullScreenBefore != c.fullScreenAfter ? 1 : 0);
    }
}

// The window's widgets take longer to build than the ping takes to leave.
TEST(MainPageStart, PingsBeforeItBuildsItsWidgets)
{
    RecordingDispatcher dispatcher;
    // Stays empty if the loading hook never runs, which the assertion below reports apart from a
    // wrong number of writes.
    std::optional<std::size_t> writesAtLoad;
    PageRig rig(dispatcher, FakePageHost::Markup::Connected, {},
                [&writesAtLoad](FakePageHost& host, fakes::FakeDatagramSocket& socket) {
                    // The hook has to be in place before the page is built, because the
                    // constructor both sends the ping and loads the widgets. It records how many
                    // pings had gone out at that moment.
                    host.loading = [&writesAtLoad, &socket] { writesAtLoad = socket.writes.size(); };
                });
    ASSERT_TRUE(writesAtLoad);
    EXPECT_EQ(*writesAtLoad, 1u) << "the first ping waited for the widgets";
}

TEST_F(MainPageTest, LoadsItsMarkupOnce)
{
    EXPECT_EQ(rig.host.loads, 1);
    EXPECT_TRUE(rig.page->ContentLoaded());
    // The page loaded its markup when it was built. A second call has to be a no-op, or the
    // elements would be connected twice.
    rig.page->InitializeComponent();
    EXPECT_EQ(rig.host.loads, 1);
}

TEST_F(MainPageTest, ConnectWiresTheEightElementsAndNothingElse)
{
    RecordingDispatcher ui;
    // The Empty markup leaves the connecting to this test, which calls Connect() itself with
    // chosen ids and elements.
    PageRig bare(ui, FakePageHost::Markup::Empty);
    FakeGrid grid;
    FakeButton button;
    FakeListView list;
    FakeScrollViewer panel;
    FakeToggleButton toggle;
    FakeTextBlock text;

    // Ids on both sides of the range 1 to 8, each tried with several element types and with null.
    // None may wire anything, and none may crash.
    for (int id : {0, -1, 9, 1000}) {
        SCOPED_TRACE(id);
        for (platform::UIElement* element : std::initializer_list<platform::UIElement*>{
                 &grid, &button, &list, &panel, &toggle, &text}) {
            bare.page->Connect(id, element);
        }
        bare.page->Connect(id, nullptr);
    }
    EXPECT_FALSE(button.wired());
    EXPECT_FALSE(list.wired());
    EXPECT_FALSE(toggle.wired());

    // Each id takes only its own element type.
    const std::pair<int, platform::UIElement*> wrongTypes[] = {
        {2, &toggle}, {2, &grid}, {3, &panel}, {5, &list}, {6, &button}, {4, &grid}, {7, &grid}, {1, &text}, {8, &list},
    };
    for (auto [id, element] : wrongTypes)
        bare.page->Connect(id, element);
    EXPECT_FALSE(button.wired());
    EXPECT_FALSE(list.wired());
    EXPECT_FALSE(toggle.wired());
    EXPECT_EQ(panel.changes, 0);
    EXPECT_TRUE(text.texts.empty());
    // Makes the status line say something, since a text block connected by mistake would stay
    // empty, and go unnoticed, until the status next changed.
    bare.page->Status().pingStarted();
    EXPECT_TRUE(text.texts.empty()) << "the status reached a text block connected under another id";

    // The text block shows the current status as soon as it is connected, although the search
    // began before it was there.
    bare.page->Connect(7, &text);
    EXPECT_EQ(text.GetText(), QString::fromUtf8("Đang tìm thiết bị…"));
    bare.page->Connect(3, &list);
    bare.page->Connect(4, &panel);
    EXPECT_TRUE(list.wired());
    bare.page->Zelvoxa_DeviceFound("10.0.0.1", "tamble");
    ui.runAll();
    EXPECT_EQ(list.rows().size(), 1u);
    list.select(0);
    EXPECT_EQ(panel.GetVisibility(), Visibility::Visible);
}

TEST_F(MainPageTest, EachButtonReachesItsAction)
{
    // Nothing selected: the console button does nothing.
    rig.host.console.click();
    EXPECT_TRUE(rig.launcher.launched.empty());
    EXPECT_TRUE(rig.dialogs.shown.empty());

    report("192.168.1.30", "tamble");
    rig.host.list.select(0);
    rig.host.console.click();
    ASSERT_EQ(rig.launcher.launched.size(), 1u);
    EXPECT_EQ(rig.launcher.launched[0].toString(), "http://192.168.1.30:8080/");

    const std::size_t pings = rig.socket->writes.size();
    rig.host.updateList.click();
    EXPECT_EQ(rig.socket->writes.size(), pings + 1);

    rig.host.checkUpdate.click();
    // The check runs on a background pool, which the fake runs on request. The dispatcher has to
    // run after it, because the pool's work is what queues the outcome.
    rig.update.pool.runAll();
    // The outcome reaches the UI thread, so no check is left waiting at exit.
    dispatcher.runAll();
    const auto requests = rig.update.http.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, FakeUpdateCheck::BASE_URL + "korvane/");

    EXPECT_EQ(rig.page->GetBindingConnector(1, &rig.host.grid), nullptr);
    EXPECT_EQ(rig.page->GetBindingConnector(3, &rig.host.list), nullptr);
}

// Each control gets its keys from the table, and the window's own keys reach
// the page's commands.
TEST_F(MainPageTest, TheWindowsKeysGoToTheirControlsAndCtrlQClosesTheWindow)
{
    // The accelerators are spelled out below and so are fixed by this test. The access keys are
    // compared with the table, so their letters may change there as long as the controls follow.
    const ui::PageKeys& keys = ui::pageKeys();
    EXPECT_EQ(rig.host.updateList.keys.Accelerators, (std::vector<QString>{"F5", "Ctrl+R"}));
    EXPECT_EQ(rig.host.updateList.keys.AccessKey, keys.refresh.AccessKey);
    EXPECT_EQ(rig.host.checkUpdate.keys.AccessKey, keys.checkUpdate.AccessKey);
    EXPECT_EQ(rig.host.console.keys.AccessKey, keys.openConsole.AccessKey);
    EXPECT_EQ(rig.host.searchKeys.Accelerators, std::vector<QString>{"Ctrl+F"});
    EXPECT_EQ(rig.host.searchKeys.AccessKey, keys.search.AccessKey);

    // press() tells whether the key found a taker, so an unassigned key is seen to do nothing at
    // all.
    EXPECT_FALSE(rig.host.press("Ctrl+W")) << "no key of its own";
    ASSERT_TRUE(rig.host.press("Ctrl+Q"));
    EXPECT_EQ(rig.view.closes, 1);
    EXPECT_FALSE(rig.view.fullScreen);
}

// One control per key: an access key is Alt and a letter of its control's own
// text, and no key does two things.
TEST(PageKeysTest, NoKeyDoesTwoThingsAndEachAccessKeyIsALetterOfItsText)
{
    // Collects the keys of all the controls, adds those for quitting and copying, which have no
    // control here, and then looks for repeats.
    const ui::PageKeys& keys = ui::pageKeys();
    const struct {
        const platform::ControlKeys& keys;
        QString text;
    } controls[] = {
        {keys.refresh, "Làm mới"},
        {keys.checkUpdate, "Kiểm tra cập nhật"},
        {keys.openConsole, "Mở trang quản trị"},
        {keys.search, "Tìm theo tên hoặc địa chỉ"},
    };
    std::vector<QString> all(keys.quit);
    all.push_back(keys.copyAddress);
    for (const auto& control : controls) {
        SCOPED_TRACE(control.text.toStdString());
        const QString& access = control.keys.AccessKey;
        // "Alt+" and one letter make five characters. This is an assertion because the next check
        // reads the last character and would mean nothing for a key of another shape.
        ASSERT_TRUE(access.startsWith("Alt+") && access.size() == 5) << access.toStdString();
        EXPECT_TRUE(control.text.contains(access.back(), Qt::CaseInsensitive)) << access.toStdString();
        all.push_back(access);
        all.insert(all.end(), control.keys.Accelerators.begin(), control.keys.Accelerators.end());
    }
    // unique() drops only neighbouring repeats, so the list is sorted first. The copy then comes
    // out shorter by one for each key used twice. Keys are compared as text, so a key must be
    // written the same way everywhere for a clash to be found.
    std::vector<QString> distinct = all;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), all.size());
}

TEST_F(MainPageTest, OpeningARowIsTheConsoleButton)
{
    // Nothing selected: nothing to open, nothing to copy.
    rig.host.list.invoke();
    rig.host.list.copy();
    EXPECT_TRUE(rig.launcher.launched.empty());
    EXPECT_TRUE(rig.clipboard.texts.empty());

    report("192.168.1.30", "tamble");
    report("192.168.1.31", "ruskel");
    rig.host.list.select(1);
    rig.host.list.invoke();
    ASSERT_EQ(rig.launcher.launched.size(), 1u);
    EXPECT_EQ(rig.launcher.launched[0].toString(), "http://192.168.1.31:8080/");

    // The same fallback as the button when no browser starts.
    rig.launcher.result = false;
    // The launcher now reports failure, so the same action has to tell the user and leave the
    // address on the clipboard.
    rig.host.list.invoke();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].Content,
              "Không thể mở địa chỉ: http://192.168.1.31:8080/. Địa chỉ đã được chép vào clipboard!");
    // The whole clipboard history is compared, which also shows that the earlier, successful
    // opening copied nothing.
    EXPECT_EQ(rig.clipboard.texts, std::vector<QString>{"http://192.168.1.31:8080/"});
}

TEST_F(MainPageTest, TheContextMenuAndTheCopyKeyActOnTheRow)
{
    report("192.168.1.30", "tamble<Bếp>z");
    report("192.168.1.31", "ruskel<Hall>z");

    rig.host.list.select(0);
    rig.host.list.copy();
    EXPECT_EQ(rig.clipboard.texts, std::vector<QString>{"192.168.1.30"}) << "the copy key copies the address";

    // Each case lists everything its entry may add, so an entry that copied and also opened the
    // console would fail. The menu's fourth entry, the export, is checked with the page's events.
    struct MenuCase {
        std::size_t entry;
        QString label;
        std::vector<QString> clipboard; // what the entry adds
        std::vector<QString> launched;
        const char* reason;
    } const cases[] = {
        {0, "Mở trang quản trị", {}, {"http://192.168.1.31:8080/"}, "opens the console as the button does"},
        {1, "Sao chép địa chỉ", {"192.168.1.31"}, {}, "copies the address alone"},
        {2, "Sao chép đường dẫn", {"http://192.168.1.31:8080/"}, {}, "copies the console's web address"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case starts again from row 0 with empty records of copies and launches, so nothing
        // is left from the entry before.
        rig.host.list.select(0);
        rig.clipboard.texts.clear();
        rig.launcher.launched.clear();
        // Opened on row 1 while row 0 is selected: the entry acts on row 1.
        const auto& commands = rig.host.list.openMenu(1);
        ASSERT_EQ(commands.size(), 4u);
        EXPECT_EQ(commands[c.entry].Label, c.label);
        commands[c.entry].Invoked();
        EXPECT_EQ(rig.clipboard.texts, c.clipboard);
        std::vector<QString> launched;
        for (const QUrl& url : rig.launcher.launched)
            launched.push_back(url.toString());
        EXPECT_EQ(launched, c.launched);
    }
}

namespace stale {

// One thing that happens to the page, in order.
struct Step {
    // `ip` is read for Answer alone; the other kinds act on the page as a whole.
    enum Kind { Answer, Refresh, Wait, FailedRefresh } kind;
    QString ip = {};
};

Step answer(const char* ip)
{
    return {Step::Answer, ip};
}
// The refresh button; its ping leaves on the fake's one interface.
const Step refresh{Step::Refresh};
// The search ends on the status line's clock.
const Step ended{Step::Wait};
// A refresh whose ping never left the host.
const Step failedRefresh{Step::FailedRefresh};

} // namespace stale

struct StaleCase {
    std::vector<stale::Step> steps;
    std::vector<QString> stale;           // rows marked at the end
    std::vector<std::size_t> changed;     // rows the view was told to redraw, in order
    const char* reason;
};

TEST_F(MainPageTest, MarksRowsThatDidNotAnswerTheLatestSearch)
{
    using namespace stale;
    const StaleCase cases[] = {
        {{answer("10.0.0.1"), answer("10.0.0.2"), ended}, {}, {}, "every device answered the first ping"},
        {{answer("10.0.0.1"), answer("10.0.0.2"), ended, refresh, answer("10.0.0.1"), ended}, {"10.0.0.2"}, {1},
         "silent after a refresh"},
        {{answer("10.0.0.1"), answer("10.0.0.2"), refresh, answer("10.0.0.1"), ended, answer("10.0.0.2")}, {}, {1, 1},
         "a later answer clears the mark"},
        {{answer("10.0.0.1"), refresh, answer("10.0.0.2"), ended}, {"10.0.0.1"}, {0},
         "a device first heard in this search is not marked"},
        {{answer("10.0.0.1"), answer("10.0.0.2"), refresh, answer("10.0.0.2"), answer("10.0.0.1"), ended}, {}, {},
         "answers from listed addresses count, in any order"},
        {{answer("10.0.0.1"), answer("10.0.0.2"), refresh, answer("10.0.0.1"), ended, refresh, answer("10.0.0.1"),
          ended},
         {"10.0.0.2"},
         {1},
         "a mark stays until the device answers, and is drawn once"},
        {{answer("10.0.0.1"), refresh, ended, ended}, {"10.0.0.1"}, {0}, "a second end marks nothing new"},
        {{answer("10.0.0.1"), answer("10.0.0.2"), refresh, ended}, {"10.0.0.1", "10.0.0.2"}, {0, 1},
         "nobody answered the refresh"},
        {{answer("10.0.0.1"), ended, failedRefresh, ended}, {}, {}, "a ping that never left asked nobody"},
        {{answer("10.0.0.1"), answer("10.0.0.2"), ended, refresh, answer("10.0.0.1"), refresh, answer("10.0.0.2"), ended},
         {"10.0.0.1"}, {0}, "a second refresh within the search: rows must answer the latest ping"},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingDispatcher ui;
        PageRig page(ui); // its first ping left as it was built
        ASSERT_TRUE(page.page->Status().searching());
        std::vector<std::size_t> changedBefore;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Answer:
                page.page->Zelvoxa_DeviceFound(step.ip, "tamble");
                ui.runAll();
                break;
            case Step::Refresh:
                page.host.updateList.click();
                break;
            case Step::FailedRefresh:
                page.socket->writeReply = fakes::FakeDatagramSocket::Reply::Fail;
                page.host.updateList.click();
                page.socket->writeReply = fakes::FakeDatagramSocket::Reply::Succeed;
                break;
            case Step::Wait:
                page.clock.advance(ui::SearchRound::SEARCH_TIME - std::chrono::milliseconds(1));
                EXPECT_EQ(page.host.list.changed, changedBefore) << "nothing is marked before the search ends";
                page.clock.advance(std::chrono::milliseconds(1));
                break;
            }
            changedBefore = page.host.list.changed;
        }
        std::vector<QString> marked;
        for (const platform::ListItem& row : page.host.list.rows()) {
            if (row.Stale)
                marked.push_back(row.Detail);
        }
        EXPECT_EQ(marked, c.stale);
        EXPECT_EQ(page.host.list.changed, c.changed);
        EXPECT_EQ(page.page->Devices().size(), page.host.list.rows().size()) << "the list only grows";
    }
}

// The page's own pings reach its status text: a bind that failed on a taken
// port is told with its holder, and a refresh binds again and counts.
TEST(MainPageStatus, FollowsThePagesPingsAndARefreshAfterAFailedBindBindsAgain)
{
    RecordingDispatcher ui;
    PageRig rig(ui, FakePageHost::Markup::Connected, [](fakes::FakeDatagramSocket& socket) {
        socket.bindReply = fakes::FakeDatagramSocket::Reply::Fail;
        socket.bindError = EADDRINUSE;
        socket.portOwner = platform::PortOwner{"nc", 4242};
    });
    ui.runAll();
    EXPECT_EQ(rig.host.status.GetText(),
              QString::fromUtf8("Cổng UDP 2689 đang được chương trình khác sử dụng (nc, PID 4242)."));
    EXPECT_TRUE(rig.socket->writes.empty());

    rig.socket->bindReply = fakes::FakeDatagramSocket::Reply::Succeed;
    rig.host.updateList.click();
    ui.runAll();
    EXPECT_EQ(rig.socket->bindPorts.size(), 2u) << "the refresh binds again";
    EXPECT_EQ(rig.socket->writes.size(), 1u);
    EXPECT_EQ(rig.host.status.GetText(), QString::fromUtf8("Đang tìm thiết bị…"));

    rig.page->Zelvoxa_DeviceFound("10.0.0.7", "tamble");
    ui.runAll();
    rig.clock.advance(ui::SearchRound::SEARCH_TIME);
    EXPECT_EQ(rig.host.status.GetText(), QString::fromUtf8("Tìm thấy 1 thiết bị"));

    rig.host.updateList.click();
    ui.runAll();
    EXPECT_EQ(rig.socket->bindPorts.size(), 2u) << "bound once it succeeded";
    EXPECT_EQ(rig.host.status.GetText(), QString::fromUtf8("Đang tìm thiết bị…"));
}

// What the page did reaches the status line and a screen reader: the silent
// rows in the count, the filter's result, and each copy.
TEST(MainPageStatus, CountsSilentRowsAndConfirmsFiltersAndCopies)
{
    RecordingDispatcher ui;
    PageRig rig(ui);
    const auto status = [&] { return rig.host.status.GetText().toStdString(); };
    const auto lastAnnounced = [&] {
        return rig.host.status.announced.empty() ? std::string() : rig.host.status.announced.back().toStdString();
    };
    rig.page->Zelvoxa_DeviceFound("10.0.0.1", "tamble");
    rig.page->Zelvoxa_DeviceFound("10.0.0.2", "ruskel<Kho>z");
    ui.runAll();
    rig.clock.advance(ui::SearchRound::SEARCH_TIME);
    EXPECT_EQ(lastAnnounced(), "Tìm thấy 2 thiết bị");

    rig.host.updateList.click();
    rig.page->Zelvoxa_DeviceFound("10.0.0.1", "tamble");
    ui.runAll();
    rig.clock.advance(ui::SearchRound::SEARCH_TIME);
    EXPECT_EQ(status(), "Tìm thấy 2 thiết bị (1 không phản hồi)");
    EXPECT_EQ(lastAnnounced(), "Tìm thấy 2 thiết bị (1 không phản hồi)") << "counted before the end is told";

    rig.page->Zelvoxa_DeviceFound("10.0.0.2", "ruskel<Kho>z");
    ui.runAll();
    rig.clock.advance(ui::StatusLine::COUNT_INTERVAL);
    EXPECT_EQ(status(), "Tìm thấy 2 thiết bị") << "it answered again";

    rig.host.list.filter("kho", 1, 2);
    EXPECT_EQ(status(), "Có 1/2 thiết bị khớp với “kho”");
    rig.host.list.filter("", 2, 2);
    EXPECT_EQ(status(), "Tìm thấy 2 thiết bị");

    rig.host.list.select(1);
    rig.host.list.copy();
    EXPECT_EQ(status(), "Đã chép địa chỉ 10.0.0.2");
    EXPECT_EQ(lastAnnounced(), "Đã chép địa chỉ 10.0.0.2");
    rig.host.list.openMenu(0)[2].Invoked();
    EXPECT_EQ(status(), "Đã chép đường dẫn http://10.0.0.1:8080/");
    EXPECT_EQ(lastAnnounced(), "Đã chép đường dẫn http://10.0.0.1:8080/");
}

TEST(MainPageLifetime, AnUpdateQueuedWhenThePageGoesDoesNothing)
{
    // The host's fakes outlive the page: an update that ran for the destroyed page would reach its list.
    RecordingDispatcher ui;
    PageRig rig(ui);
    rig.page->Zelvoxa_DeviceFound("10.0.0.1", "tamble");
    // Makes sure that something is waiting; with an empty queue the test would pass without
    // proving anything.
    ASSERT_EQ(ui.pending(), 1u);
    rig.page.reset();
    // Runs the step queued by the page that is now gone. It has to notice this by itself, since
    // the dispatcher still holds it.
    ui.runAll();
    EXPECT_EQ(rig.host.list.appended, 0) << "a queued update reached the list of a destroyed page";
}

} // namespace
} // namespace korvane::tests
