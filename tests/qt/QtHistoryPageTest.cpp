// Two visits to one site through the real window, its model and the real
// history in a temporary folder: what the second one shows of the first.

#include "app/desktop/MainPageElement.h"
#include "libs/VendorLookup.h"
#include "platform/DeviceHistory.h"
#include "platform/qt/QtDeviceItemDelegate.h"
#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "platform/threads/ThreadWorkerPool.h"
#include "services/common/ZelvoxaServices.h"
#include "services/models/DeviceFactsReader.h"
#include "services/models/SiteFinder.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeFileReader.h"
#include "tests/fakes/FakeGatewayResolver.h"
#include "tests/fakes/FakeNeighbourTable.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakeRouteLookup.h"
#include "tests/qt/PageDesktop.h"
#include "tests/qt/PanelDetails.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace korvane;

namespace {

// One run of the window on eth0, 10.0.0.1/24, behind the gateway 10.0.0.254.
class Visit {
public:
    explicit Visit(const QString& folder)
    {
        auto eth0 = fakes::broadcastInterface(2, QStringLiteral("eth0"), {QStringLiteral("10.0.0.1")});
        eth0.prefixLengths = {24};
        network->interfaces = {eth0};
        network->publish();
        routes->setGateway(2, QStringLiteral("10.0.0.254"));
        neighbours->set(QStringLiteral("10.0.0.254"), 2, platform::MacAddress{{0x02, 0, 0, 0, 0, 0xfe}});
        auto facts = std::make_shared<const KeServices::Models::DeviceFactsReader>(
            network, neighbours, std::make_shared<KeLibs::VendorLookup>(files, QStringList{QStringLiteral("/ieee")}));
        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(socketOwned), network,
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")},
            facts, &pool, {}, routes, std::make_shared<const KeServices::Models::SiteFinder>(network, routes, neighbours,
                                                                           std::make_shared<fakes::FakeGatewayResolver>())});
        window.layout()->addWidget(element->visualWidget());
        window.show();
        history = std::make_unique<platform::sqlite::SqliteDeviceHistory>(folder);
        element->page().AttachHistory(*history);
        list = window.findChild<QListView*>("listViewDevices");
        status = window.findChild<QLabel*>("labelStatus");
    }

    ~Visit()
    {
        element->page().DetachHistory();
        history.reset(); // writes what is queued
        element.reset();
        QCoreApplication::processEvents();
    }

    // A device at 10.0.0.HOST with the MAC 02:00:00:00:00:MAC (HOST unless said).
    void reply(int host, const QString& name, int mac = 0)
    {
        const QString ip = QStringLiteral("10.0.0.%1").arg(host);
        neighbours->set(ip, 2, platform::MacAddress{{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(mac ? mac : host)}});
        const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
        const auto frame = KeServices::Common::ZelvoxaServices::packagesByte(std::span(
            reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
        std::thread([&] {
            fakes::FakeDatagramMessage message(ip, frame);
            socket->deliver(message);
        }).join();
    }

    // The first search's end, once the count says `text`.
    bool endsWith(const QString& text) const
    {
        return QTest::qWaitFor([&] { return status->text() == text; }, 15000);
    }

    // Everything recorded so far is on disk.
    bool written()
    {
        std::atomic<bool> done = false;
        history->whenWritten([&] { done = true; });
        return QTest::qWaitFor([&] { return done.load(); }, 5000);
    }

    QString shown(int row, int role) const { return list->model()->index(row, 0).data(role).toString(); }

    std::shared_ptr<fakes::FakeNetworkInformation> network = std::make_shared<fakes::FakeNetworkInformation>();
    std::shared_ptr<fakes::FakeNeighbourTable> neighbours = std::make_shared<fakes::FakeNeighbourTable>();
    std::shared_ptr<fakes::FakeRouteLookup> routes = std::make_shared<fakes::FakeRouteLookup>();
    std::shared_ptr<fakes::FakeFileReader> files = std::make_shared<fakes::FakeFileReader>();
    platform::QtDispatcher dispatcher;
    platform::ThreadWorkerPool pool{2};
    qttest::PageDesktop desktop;
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    std::unique_ptr<platform::sqlite::SqliteDeviceHistory> history;
    QListView* list = nullptr;
    QLabel* status = nullptr;
};

} // namespace

TEST(QtHistoryPageTest, ASecondVisitMarksTheNewDeviceAndListsTheOneGoneDimmedUnderItsHeading)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString folder = state.filePath(QStringLiteral("korvane"));
    {
        Visit first(folder);
        first.reply(10, QStringLiteral("tamble<Hall>"));
        first.reply(12, QStringLiteral("tamble<Kho>"));
        first.reply(14, QStringLiteral("tamble<Sân>"));
        ASSERT_TRUE(first.endsWith(QString::fromUtf8("Tìm thấy 3 thiết bị · 3 mới"))) << first.status->text().toStdString();
        ASSERT_TRUE(first.written());
    }
    Visit second(folder);
    second.reply(10, QStringLiteral("tamble<Hall>"));
    second.reply(13, QStringLiteral("tamble<Cổng>"));
    second.reply(15, QStringLiteral("tamble<Sân>"), 14); // moved from .14
    ASSERT_TRUE(second.endsWith(QString::fromUtf8("Tìm thấy 3 thiết bị · 1 mới · 1 vắng")))
        << second.status->text().toStdString();
    using Model = platform::QtDeviceListModel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.list->model()->rowCount() == 4; }, 5000));
    EXPECT_EQ(second.shown(0, Model::DetailRole), "10.0.0.10");
    EXPECT_FALSE(second.shown(0, Model::DetailLineRole).contains(QString::fromUtf8("mới")));
    EXPECT_EQ(second.shown(1, Model::DetailRole), "10.0.0.13");
    EXPECT_TRUE(second.shown(1, Qt::AccessibleDescriptionRole).contains(QString::fromUtf8("mới")));
    EXPECT_EQ(second.shown(3, Model::DetailRole), "10.0.0.12");
    EXPECT_TRUE(second.list->model()->index(3, 0).data(Model::AbsentRole).toBool()) << "drawn dimmed";
    EXPECT_TRUE(platform::QtDeviceItemDelegate::headsSection(second.list->model()->index(3, 0)));
    EXPECT_TRUE(second.shown(3, Qt::AccessibleDescriptionRole)
                    .startsWith(QString::fromUtf8("Không thấy lần này (1). 10.0.0.12 · lần cuối: ")))
        << second.shown(3, Qt::AccessibleDescriptionRole).toStdString();

    // Its panel: the last known values, the console off and why.
    auto* console = second.window.findChild<QPushButton*>("btnOpenConsole");
    second.list->setCurrentIndex(second.list->model()->index(3, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->isEnabled(); }, 5000));
    EXPECT_EQ(qttest::panelDetail(second.window, "Tên hiển thị"), "Kho");
    EXPECT_EQ(console->toolTip(), console->accessibleDescription());
    EXPECT_TRUE(console->toolTip().contains(QString::fromUtf8("không trả lời"))) << console->toolTip().toStdString();

    // The one that moved says where it was; its console is on.
    second.list->setCurrentIndex(second.list->model()->index(2, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->isEnabled(); }, 5000));
    EXPECT_EQ(second.shown(2, Model::DetailRole), "10.0.0.15");
    auto* details = second.window.findChild<platform::QtDeviceDetails*>("textDetails");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return details->lines().contains(QString::fromUtf8("Địa chỉ trước: 10.0.0.14")); }, 5000))
        << details->lines().join(u'\n').toStdString();
    EXPECT_TRUE(console->toolTip().isEmpty());
}
