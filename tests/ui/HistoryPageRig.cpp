#include "tests/ui/HistoryPageRig.h"

#include "libs/VendorLookup.h"
#include "services/models/DeviceFactsReader.h"
#include "services/models/SiteFinder.h"

#include <gtest/gtest.h>

namespace korvane::tests {

const platform::MacAddress HistoryPageRig::GATEWAY{{0x00, 0x1a, 0x2b, 0x00, 0x00, 0xfe}};

platform::MacAddress HistoryPageRig::macOf(int host)
{
    return {{0x00, 0x1a, 0x2b, 0x00, 0x00, static_cast<std::uint8_t>(host)}};
}

HistoryPageRig::HistoryPageRig(Setup setup)
{
    const bool history = setup == Setup::History;
    auto eth1 = fakes::broadcastInterface(3, QStringLiteral("eth1"), {QStringLiteral("10.77.0.1")});
    eth1.prefixLengths = {24};
    auto eth2 = fakes::broadcastInterface(4, QStringLiteral("eth2"), {QStringLiteral("10.78.0.1")});
    eth2.prefixLengths = {24};
    network->interfaces = {eth1, eth2};
    network->publish();
    if (history) {
        routes->setGateway(3, QStringLiteral("10.77.0.254"));
        neighbours->set(QStringLiteral("10.77.0.254"), 3, GATEWAY);
        for (int host = 1; host < 40; ++host)
            neighbours->set(QStringLiteral("10.77.0.%1").arg(host), 3, macOf(host));
    }
    files->set(QStringLiteral("/ieee/oui.csv"), "Registry,Assignment,Organization Name,Organization Address\r\n"
                                                "MA-L,001A2B,Maker Ltd,\r\n");
    auto facts = std::make_shared<const KeServices::Models::DeviceFactsReader>(
        network, neighbours, std::make_shared<KeLibs::VendorLookup>(files, QStringList{QStringLiteral("/ieee")}));
    page = std::make_unique<MainPage>(MainPageServices{
        host,
        view,
        clock,
        std::make_unique<fakes::FakeDatagramSocket>(),
        std::make_shared<fakes::FakeNetworkInformation>(),
        ui::ConsoleDesktop{launcher, clipboard, dialogs},
        update.context(ui),
        std::move(facts),
        &pool,
        history ? nullptr : probe,
        routes,
        history ? std::make_shared<const KeServices::Models::SiteFinder>(network, routes, neighbours, gateways) : nullptr,
    });
    page->SetSelectedDeviceChanged([this] { ++panelShown; });
}

HistoryPageRig::~HistoryPageRig()
{
    page->DetachHistory();
}

void HistoryPageRig::answer(const QString& ip, const QString& name, const QString& link)
{
    page->Zelvoxa_DeviceFound(ip, name, link);
    settle();
}

void HistoryPageRig::settle()
{
    ui.runAll();
    while (pool.pending() > 0) {
        pool.runOnWorker();
        ui.runAll();
    }
}

void HistoryPageRig::attach()
{
    page->AttachHistory(history);
    settle();
}

void HistoryPageRig::search(const std::function<void()>& answers)
{
    page->btnUpdateList_Click();
    settle();
    answers();
    clock.advance(ui::SearchRound::SEARCH_TIME);
    settle();
    clock.advance(ui::StatusLine::COUNT_INTERVAL);
}

QStringList HistoryPageRig::marksOf(std::size_t row) const
{
    return host.list.rows().at(row).Marks;
}

void HistoryPageRig::console(const QString& ip, const platform::ConsoleAnswer& answer)
{
    ASSERT_TRUE(probe->answer(ip, answer)) << "no check of " << ip.toStdString() << " is under way";
    settle();
}

platform::DevicePanel HistoryPageRig::panelOf(std::size_t row)
{
    host.list.select(row);
    return page->SelectedPanel();
}

} // namespace korvane::tests
