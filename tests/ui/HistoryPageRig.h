#pragma once

#include "tests/fakes/FakeClipboard.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeConsoleProbe.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeDeviceHistory.h"
#include "tests/fakes/FakeFileReader.h"
#include "tests/fakes/FakeLauncher.h"
#include "tests/fakes/FakeMessageDialogs.h"
#include "tests/fakes/FakeGatewayResolver.h"
#include "tests/fakes/FakeNeighbourTable.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/fakes/FakeRouteLookup.h"
#include "tests/fakes/FakeWorkerPool.h"
#include "tests/ui/FakePageHost.h"
#include "tests/ui/FakeUpdateCheck.h"
#include "tests/ui/RecordingDispatcher.h"
#include "ui/MainPage.h"

#include <memory>

namespace korvane::tests {

// A page with facts, sites and a fake history. The host has eth1 at
// 10.77.0.1/24 whose default route goes through 10.77.0.254, known in the
// neighbour table as GATEWAY, and eth2 at 10.78.0.1/24 with no default route.
// Devices 10.77.0.x on eth1 have the MAC 00:1a:2b:00:00:x (a registered maker).
// Without the history, the page has no sites and the neighbour table is
// empty, and it checks consoles through `probe` instead.
class HistoryPageRig {
public:
    enum class Setup { History, FindingsOnly };

    static const platform::MacAddress GATEWAY;
    static platform::MacAddress macOf(int host);
    static platform::SiteKey site() { return {QStringLiteral("10.77.0.0/24"), GATEWAY}; }

    explicit HistoryPageRig(Setup setup = Setup::History);
    ~HistoryPageRig();

    // An answer as the network thread reports it, then everything it starts.
    void answer(const QString& ip, const QString& name, const QString& link = QStringLiteral("eth1"));
    void settle();
    void attach();
    // A refresh, and its end on the status line's clock once every reply is in.
    void search(const std::function<void()>& answers);

    QStringList marksOf(std::size_t row) const;
    // The console check of `ip` under way answers, then everything it starts.
    void console(const QString& ip, const platform::ConsoleAnswer& answer);
    platform::DevicePanel panelOf(std::size_t row);

    RecordingDispatcher ui;
    FakePageHost host{ui};
    FakeApplicationView view;
    fakes::FakeClock clock;
    fakes::FakeLauncher launcher;
    fakes::FakeClipboard clipboard;
    fakes::FakeMessageDialogs dialogs;
    FakeUpdateCheck update;
    std::shared_ptr<fakes::FakeNetworkInformation> network = std::make_shared<fakes::FakeNetworkInformation>();
    std::shared_ptr<fakes::FakeNeighbourTable> neighbours = std::make_shared<fakes::FakeNeighbourTable>();
    std::shared_ptr<fakes::FakeFileReader> files = std::make_shared<fakes::FakeFileReader>();
    std::shared_ptr<fakes::FakeRouteLookup> routes = std::make_shared<fakes::FakeRouteLookup>();
    std::shared_ptr<fakes::FakeGatewayResolver> gateways = std::make_shared<fakes::FakeGatewayResolver>();
    fakes::FakeWorkerPool pool;
    fakes::FakeDeviceHistory history;
    std::shared_ptr<fakes::FakeConsoleProbe> probe = std::make_shared<fakes::FakeConsoleProbe>();
    int panelShown = 0; // times the panel was told to read again
    std::unique_ptr<MainPage> page;
};

} // namespace korvane::tests
