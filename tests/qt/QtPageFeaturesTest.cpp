// The window's own features on the real window: the controls they add and
// the settings behind them.

#include "app/desktop/MainPageElement.h"
#include "app/desktop/PageFeatures.h"
#include "platform/DocumentWriter.h"
#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtPageControls.h"
#include "libs/VendorLookup.h"
#include "services/models/DeviceFactsReader.h"
#include "services/models/SiteFinder.h"
#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeDesktopNotifications.h"
#include "tests/fakes/FakeDeviceHistory.h"
#include "tests/fakes/FakeFileReader.h"
#include "tests/fakes/FakeGatewayResolver.h"
#include "tests/fakes/FakeNeighbourTable.h"
#include "tests/fakes/FakeRouteLookup.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakeSettings.h"
#include "tests/qt/PageDesktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

class UnusedWriter final : public platform::DocumentWriter {
public:
    platform::Async<std::optional<platform::DocumentWriteFailure>> WriteAsync(QString, QByteArray) override
    {
        return platform::Async<std::optional<platform::DocumentWriteFailure>>::completed(
            platform::DocumentWriteFailure{EIO, QStringLiteral("not in this test")});
    }
};

class QtPageFeaturesTest : public testing::Test {
protected:
    void open(HistoryOpening::Open openHistory = {})
    {
        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(socketOwned), std::make_shared<fakes::FakeNetworkInformation>(),
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        element->setFeatures(std::make_unique<PageFeatures>(element->page(), window, *element->host().controls(),
                                                            PageFeatures::Services{settings, notifications, writer, desktop.dialogs,
                                                                                   std::move(openHistory)}));
        window.layout()->addWidget(element->visualWidget());
        beforeShown();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        list = window.findChild<QListView*>("listViewDevices");
    }

    ~QtPageFeaturesTest() override
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    void reply(const QString& ip, const QString& name)
    {
        const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
        const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(std::span(
            reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
        std::thread([&] {
            fakes::FakeDatagramMessage message(ip, frame);
            socket->deliver(message);
        }).join();
    }

    QStringList shownAddresses() const
    {
        QStringList addresses;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            addresses << list->model()->index(row, 0).data(platform::QtDeviceListModel::DetailRole).toString();
        return addresses;
    }

    std::function<void()> beforeShown = [] {};
    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    fakes::FakeSettings settings;
    fakes::FakeDesktopNotifications notifications;
    UnusedWriter writer;
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
};

// The real store in a folder of its own, as $XDG_STATE_HOME/korvane would be.
class QtPageHistoryOpeningTest : public QtPageFeaturesTest {
protected:
    // Opens the window with history on or off; true once it has painted.
    bool openWithHistory(bool enabled)
    {
        if (!state.isValid())
            return false;
        settings.historyEnabled = enabled;
        beforeShown = [&] { openedBeforeShown = opened > 0; };
        open([&]() -> std::unique_ptr<platform::DeviceHistory> {
            ++opened;
            return std::make_unique<platform::sqlite::SqliteDeviceHistory>(folder);
        });
        window.repaint();
        QCoreApplication::processEvents();
        return true;
    }

    QTemporaryDir state;
    const QString folder = state.filePath(QStringLiteral("korvane"));
    int opened = 0;
    bool openedBeforeShown = true;
};

TEST_F(QtPageHistoryOpeningTest, TheHistoryOpensOnceAfterTheFirstPaintInAPrivateFileAndFolder)
{
    ASSERT_TRUE(openWithHistory(true));
    EXPECT_FALSE(openedBeforeShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 5000));
    ASSERT_NE(element->page().HistoryLink().history(), nullptr);
    std::atomic<bool> written = false;
    element->page().HistoryLink().history()->whenWritten([&] { written = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.load(); }, 5000));
    const QFileInfo file(platform::sqlite::historyPath(folder));
    ASSERT_TRUE(file.exists());
    // The user's, the group's and the others' bits: 0600 and 0700.
    constexpr auto modeBits = 0x0777;
    EXPECT_EQ(file.permissions() & modeBits, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions() & modeBits,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1) << "once";
}

TEST_F(QtPageHistoryOpeningTest, WithHistoryOffItIsNeverOpenedNorItsFolderMade)
{
    ASSERT_TRUE(openWithHistory(false));
    EXPECT_FALSE(openedBeforeShown);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(element->page().HistoryLink().history(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(QtPageFeaturesTest, TheListOpensInTheStoredOrderAndTheUsersPickIsStored)
{
    settings.sorting = platform::SortOrder::Address;
    open();
    auto* order = window.findChild<QComboBox*>("sortOrder");
    EXPECT_EQ(order->currentText(), QStringLiteral("Địa chỉ"));
    reply(QStringLiteral("10.0.0.10"), QStringLiteral("tamble<A>"));
    reply(QStringLiteral("10.0.0.9"), QStringLiteral("tamble<B>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 2; }, 5000));
    EXPECT_EQ(shownAddresses(), QStringList({"10.0.0.9", "10.0.0.10"})) << "sorted by the stored order from the start";

    order->setFocus();
    QTest::keyClick(order, Qt::Key_Up); // to «Tên»
    EXPECT_EQ(settings.sorting, platform::SortOrder::Name);
    EXPECT_EQ(shownAddresses(), QStringList({"10.0.0.10", "10.0.0.9"})) << "A before B";
    EXPECT_EQ(settings.writes, 1);
}

TEST_F(QtPageFeaturesTest, ThePeriodicSearchIsAMenuOfTheKeyboardShowingTheStoredChoice)
{
    settings.periodicSearch = 5min;
    open();
    auto* button = window.findChild<QToolButton*>("btnOptions");
    auto* options = window.findChild<QMenu*>(platform::QtPageControls::OptionsMenuName);
    auto* periodic = window.findChild<QMenu*>(platform::QtPageControls::PeriodicSearchMenuName);
    ASSERT_TRUE(button && options && periodic);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Tuỳ chọn"));
    EXPECT_EQ(periodic->title(), QStringLiteral("Tự tìm lại mỗi"));
    EXPECT_EQ(options->actions().front()->menu(), periodic) << "its first entry";

    QStringList entries;
    QString checked;
    for (QAction* entry : periodic->actions()) {
        entries << entry->text();
        if (entry->isChecked())
            checked = entry->text();
    }
    EXPECT_EQ(entries, QStringList({"Tắt", "1 phút", "5 phút", "15 phút"}));
    EXPECT_EQ(checked, QStringLiteral("5 phút"));

    // Reached by Tab from the refresh button, and opened by Space.
    window.findChild<QWidget*>("btnUpdateList")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = QApplication::activePopupWidget() == options;
        options->close();
    });
    QTest::keyClick(button, Qt::Key_Space);
    QTest::qWait(0);
    EXPECT_TRUE(opened);

    periodic->actions().at(3)->trigger();
    EXPECT_EQ(settings.periodicSearch, 15min);
    EXPECT_TRUE(periodic->actions().at(3)->isChecked());
    EXPECT_FALSE(periodic->actions().at(2)->isChecked());
}

} // namespace

namespace {

QAction* entryOf(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST_F(QtPageFeaturesTest, TheHistoryEntriesOfTheMenuShowTheStoredSwitch)
{
    settings.historyEnabled = false;
    open();
    auto* options = window.findChild<QMenu*>(platform::QtPageControls::OptionsMenuName);
    QAction* keepNone = entryOf(*options, QStringLiteral("Không lưu lịch sử thiết bị"));
    QAction* forget = entryOf(*options, QStringLiteral("Xoá lịch sử của mạng này…"));
    ASSERT_TRUE(keepNone && forget);
    EXPECT_TRUE(keepNone->isCheckable());
    EXPECT_TRUE(keepNone->isChecked()) << "history was off at the start";
    EXPECT_FALSE(forget->isEnabled()) << "no history to forget a site of";

    keepNone->trigger();
    EXPECT_TRUE(settings.historyEnabled);
    EXPECT_FALSE(keepNone->isChecked());
    EXPECT_EQ(window.findChild<QLabel*>("labelStatus")->text(),
              QStringLiteral("Lịch sử thiết bị sẽ được lưu từ lần mở korvane sau."));
}

} // namespace

namespace {

const platform::MacAddress Gateway{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0xfe}};
const platform::MacAddress Hall{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0x0a}};

// The test's history, which the window owns a door to: what reaches it is
// read after the window has gone.
class HistoryDoor final : public platform::DeviceHistory {
public:
    explicit HistoryDoor(platform::DeviceHistory& to) : to_(to) {}
    void SetStateChanged(StateHandler handler) override { to_.SetStateChanged(std::move(handler)); }
    void record(platform::DeviceSighting sighting) override { to_.record(std::move(sighting)); }
    void record(std::vector<platform::DeviceSighting> sightings) override { to_.record(std::move(sightings)); }
    void setNote(std::int64_t id, QString note) override { to_.setNote(id, std::move(note)); }
    void nameSite(platform::SiteKey site, QString name) override { to_.nameSite(std::move(site), std::move(name)); }
    void devicesOf(platform::SiteKey site, platform::HistoryTime at, std::function<void(platform::SiteDevices)> done) override
    {
        to_.devicesOf(std::move(site), at, std::move(done));
    }
    void forgetSite(platform::SiteKey site) override { to_.forgetSite(std::move(site)); }
    void erase() override { to_.erase(); }
    void whenWritten(std::function<void()> done) override { to_.whenWritten(std::move(done)); }

private:
    platform::DeviceHistory& to_;
};

// The window with a history: eth1 at 10.77.0.1/24 behind a gateway with a
// MAC address, and the device 10.77.0.10 that the history knows with a note.
class QtPageNotesTest : public testing::Test {
protected:
    // Without `gatewayKnown` the host has no entry for the gateway and it never answers.
    void open(bool gatewayKnown = true)
    {
        auto eth1 = fakes::broadcastInterface(3, QStringLiteral("eth1"), {QStringLiteral("10.77.0.1")});
        eth1.prefixLengths = {24};
        network->interfaces = {eth1};
        network->publish();
        routes->setGateway(3, QStringLiteral("10.77.0.254"));
        if (gatewayKnown)
            neighbours->set(QStringLiteral("10.77.0.254"), 3, Gateway);
        neighbours->set(QStringLiteral("10.77.0.10"), 3, Hall);
        platform::KnownDevice known;
        known.id = 41;
        known.mac = Hall;
        known.address = QStringLiteral("10.77.0.10");
        known.interfaceName = QStringLiteral("eth1");
        known.note = QStringLiteral("tủ 2");
        history.devices.devices = {known};

        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(socketOwned), network,
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")},
            std::make_shared<const KeServices::Models::DeviceFactsReader>(
                network, neighbours, std::make_shared<KeLibs::VendorLookup>(std::make_shared<fakes::FakeFileReader>())),
            &desktop.pool, {}, routes, std::make_shared<const KeServices::Models::SiteFinder>(network, routes, neighbours,
                                                                           std::make_shared<fakes::FakeGatewayResolver>())});
        element->setFeatures(std::make_unique<PageFeatures>(
            element->page(), window, *element->host().controls(),
            PageFeatures::Services{settings, notifications, writer, desktop.dialogs,
                                   [this] { return std::make_unique<HistoryDoor>(history); }}));
        window.layout()->addWidget(element->visualWidget());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        list = window.findChild<QListView*>("listViewDevices");
        note = window.findChild<QPlainTextEdit*>("editNote");
    }

    ~QtPageNotesTest() override
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    // Runs the pool's jobs, as its workers would, until `done` holds.
    bool settles(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                desktop.pool.runOnWorker();
                return done();
            },
            5000);
    }

    void answer()
    {
        const QByteArray payload = QByteArrayLiteral("ping:tamble<Hall>");
        const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(std::span(
            reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
        std::thread([&] {
            fakes::FakeDatagramMessage message(QStringLiteral("10.77.0.10"), frame, QStringLiteral("eth1"));
            socket->deliver(message);
        }).join();
    }

    QString rowNote() const
    {
        return list->model()->index(0, 0).data(platform::QtDeviceListModel::NoteRole).toString();
    }

    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    fakes::FakeSettings settings;
    fakes::FakeDesktopNotifications notifications;
    UnusedWriter writer;
    std::shared_ptr<fakes::FakeNetworkInformation> network = std::make_shared<fakes::FakeNetworkInformation>();
    std::shared_ptr<fakes::FakeNeighbourTable> neighbours = std::make_shared<fakes::FakeNeighbourTable>();
    std::shared_ptr<fakes::FakeRouteLookup> routes = std::make_shared<fakes::FakeRouteLookup>();
    fakes::FakeDeviceHistory history;
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
    QPlainTextEdit* note = nullptr;
};

TEST_F(QtPageNotesTest, TheNoteOfTheHistoryIsShownAndWhatIsTypedIsSavedEvenAtAQuickClose)
{
    open();
    answer();
    ASSERT_TRUE(settles([&] { return list->model()->rowCount() == 1 && rowNote() == QStringLiteral("tủ 2"); }))
        << "the row shows the history's note once the history has read its device";
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Ghi chú: tủ 2"));

    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_TRUE(settles([&] { return note->isEnabled(); }));
    EXPECT_EQ(note->toPlainText(), QStringLiteral("tủ 2"));
    auto* siteName = window.findChild<QLineEdit*>("editSiteName");
    EXPECT_TRUE(siteName->isEnabled());
    EXPECT_EQ(siteName->placeholderText(), QStringLiteral("10.77.0.0/24")) << "an unnamed site is called by its subnet";

    note->setFocus();
    note->moveCursor(QTextCursor::End);
    QTest::keyClicks(note, QStringLiteral(", hang 3"));
    EXPECT_TRUE(settles([&] { return history.devices.devices[0].note == QStringLiteral("tủ 2, hang 3"); }))
        << "saved once the typing pauses";
    EXPECT_EQ(rowNote(), QStringLiteral("tủ 2, hang 3"));

    QTest::keyClicks(note, QStringLiteral("!"));
    element.reset(); // closed before the pause ends
    EXPECT_EQ(history.devices.devices[0].note, QStringLiteral("tủ 2, hang 3!")) << "nothing typed is lost";
}

} // namespace

namespace {

// The tooltip for the pointer, the description for a screen reader.
TEST_F(QtPageNotesTest, WhileTheGatewayIsSilentTheNoteAndSiteNameAreOffAndSayWhy)
{
    open(false);
    answer();
    ASSERT_TRUE(settles([&] { return list->model()->rowCount() == 1; }));
    list->setCurrentIndex(list->model()->index(0, 0));
    const QString why = QStringLiteral("Chưa nhận ra mạng này: cổng mặc định 10.77.0.254 không trả lời.");
    const QString told = QStringLiteral(
        "Chưa nhận ra mạng này: cổng mặc định 10.77.0.254 không trả lời, nên lần tìm này không được ghi vào lịch sử.");
    auto* status = window.findChild<QLabel*>("labelStatus");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            desktop.pool.runOnWorker();
            return status->text() == told;
        },
        3 * ui::SearchRound::SEARCH_TIME.count()))
        << "once the search has ended: " << status->text().toStdString();
    auto* siteName = window.findChild<QLineEdit*>("editSiteName");
    for (QWidget* field : {static_cast<QWidget*>(note), static_cast<QWidget*>(siteName)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->toolTip(), why);
        EXPECT_EQ(field->accessibleDescription(), why);
    }
    EXPECT_TRUE(history.sightings().empty());

    // The next search finds it answering: the site is known, with no row selected too.
    list->setCurrentIndex({});
    neighbours->set(QStringLiteral("10.77.0.254"), 3, Gateway);
    element->page().btnUpdateList_Click();
    EXPECT_TRUE(settles([&] { return siteName->isEnabled(); }));
    EXPECT_EQ(siteName->toolTip(), QString());
    EXPECT_EQ(siteName->accessibleDescription(), QString());
    EXPECT_EQ(history.sightings().size(), 1u) << "the answer kept meanwhile";
}

TEST_F(QtPageNotesTest, TurningHistoryOffErasesItAfterTheQuestionAndTakesTheNotesFromTheWindow)
{
    open();
    answer();
    ASSERT_TRUE(settles([&] { return list->model()->rowCount() == 1 && rowNote() == QStringLiteral("tủ 2"); }));
    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_TRUE(settles([&] { return note->isEnabled(); }));

    auto* options = window.findChild<QMenu*>(platform::QtPageControls::OptionsMenuName);
    QAction* forget = entryOf(*options, QStringLiteral("Xoá lịch sử của mạng này…"));
    QAction* keepNone = entryOf(*options, QStringLiteral("Không lưu lịch sử thiết bị"));
    EXPECT_TRUE(forget->isEnabled()) << "the site is known";
    desktop.dialogs.answer = 1; // «Xoá»
    keepNone->trigger();
    ASSERT_EQ(desktop.dialogs.shown.size(), 1u);
    EXPECT_EQ(desktop.dialogs.shown[0].Title, QStringLiteral("Không lưu lịch sử thiết bị?"));
    EXPECT_TRUE(history.erased());
    EXPECT_FALSE(settings.historyEnabled) << "the next start opens none";
    EXPECT_TRUE(keepNone->isChecked());
    EXPECT_FALSE(forget->isEnabled());
    EXPECT_TRUE(rowNote().isEmpty());
    EXPECT_FALSE(note->isEnabled());
    EXPECT_TRUE(note->toPlainText().isEmpty());
    EXPECT_EQ(window.findChild<QLabel*>("labelStatus")->text(),
              QStringLiteral("Đã xoá lịch sử thiết bị. korvane không lưu lịch sử nữa."));
}

} // namespace
