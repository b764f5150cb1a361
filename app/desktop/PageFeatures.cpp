#include "app/desktop/PageFeatures.h"

#include "platform/DeviceHistory.h"
#include "platform/Settings.h"
#include "platform/qt/QtPageControls.h"
#include "services/formats/ScannedDevice.h"
#include "services/models/DeviceRecordRules.h"
#include "ui/DeviceListSource.h"
#include "ui/HistoryStateText.h"
#include "ui/MainPage.h"

#include <QWidget>

namespace korvane {

PageFeatures::PageFeatures(MainPage& page, QWidget& window, platform::QtPageControls& controls, Services services)
    : page_(page)
    , window_(window)
    , chooser_(&window)
    , periodic_(timers_, [this] { page_.btnUpdateList_Click(); })
    , periodicChoice_(controls.periodicSearch(), services.settings, periodic_)
    , sortChoice_(controls.sortOrder(), services.settings)
    , historyControls_({controls.keepNoHistory(), controls.forgetSite()}, services.settings, services.dialogs,
                       ui::HistoryControls::Events{
                           .currentSite = [this] { return page_.CurrentSite(); },
                           .siteName = [this](const platform::SiteKey&) { return page_.SiteName(); },
                           .historyErased =
                               [this] {
                                   historyForgotten();
                                   page_.DetachHistory();
                               },
                           .siteForgotten = [this] { historyForgotten(); },
                           .told = [this](const QString& text) { page_.Status().commandFinished(text); },
                       })
    , noteField_(controls.note())
    , siteNameField_(controls.siteName())
    , notes_(controls.note(), timers_,
             [this](std::int64_t row, const QString& note) { page_.SetHistoryNote(static_cast<std::size_t>(row), note); })
    , siteName_(controls.siteName(), [this](const platform::SiteKey&, const QString& name) { page_.NameCurrentSite(name); })
    , notices_(services.notifications, [this] { return window_.isActiveWindow(); },
               [this](const QString& ip) { showDevice(ip); })
    , export_(chooser_, services.writer, [this](const QString& text) { page_.Status().exportFinished(text); })
    , history_(page, window, services.settings, std::move(services.openHistory),
               [this](platform::DeviceHistory& history) { historyControls_.setHistory(&history); })
{
    page_.SetEvents(MainPage::Events{
        .searchStarted =
            [this] {
                periodic_.searched();
                notices_.searchStarted();
            },
        // Without a history to read, a device new to this run is the best
        // knowledge of one never seen on this network.
        .deviceAdded =
            [this, history = services.settings.HistoryEnabled()](const KeServices::Models::DeviceModels& device) {
                if (!history || (page_.History() && !page_.HistoryReads()))
                    notices_.newDeviceAppeared(device.IP, ui::DeviceListSource::displayName(device));
            },
        .searchEnded = [this] { notices_.searchEnded(page_.SiteName()); },
        .exportRequested = [this] { exportList(); },
        .newOnSite =
            [this](const KeServices::Models::DeviceModels& device) {
                notices_.newDeviceAppeared(device.IP, ui::DeviceListSource::displayName(device));
            },
        .panelChanged = [this] { panelChanged(); },
    });
    panelChanged();
}

// Before the history goes with its opening: what is typed reaches it first.
PageFeatures::~PageFeatures()
{
    notes_.flush();
}

// The panel's fields follow the selected row's device as the history knows it.
void PageFeatures::panelChanged()
{
    historyControls_.refresh();
    const auto row = page_.SelectedRow();
    const platform::KnownDevice* known = row ? page_.HistoryDeviceOf(*row) : nullptr;
    noteField_.SetPlaceholder(page_.History() ? QString() : QStringLiteral("Không lưu lịch sử thiết bị"));
    notes_.show(known ? std::optional<std::int64_t>(static_cast<std::int64_t>(*row)) : std::nullopt,
                known ? known->note : QString());
    const auto site = page_.History() ? page_.CurrentSite() : std::nullopt;
    siteName_.show(site, page_.CurrentSiteName());
    const QString why = page_.SilentGateway().isEmpty() ? QString() : ui::silentGatewayReason(page_.SilentGateway());
    noteField_.SetWhyOff(known ? QString() : why);
    siteNameField_.SetWhyOff(site ? QString() : why);
}

void PageFeatures::historyForgotten()
{
    notes_.show(std::nullopt, {});
    page_.HistoryForgotten();
    panelChanged();
}

void PageFeatures::showDevice(const QString& ip)
{
    window_.show();
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.raise();
    window_.activateWindow();
    page_.SelectDevice(ip);
}

void PageFeatures::exportList()
{
    std::vector<scan::ScannedDevice> devices;
    devices.reserve(page_.Devices().size());
    for (std::size_t row = 0; row < page_.Devices().size(); ++row) {
        if (!page_.RowListed(row))
            continue;
        const auto& device = page_.Devices()[row];
        const auto& finding = page_.Findings()[row];
        scan::ScannedDevice shown;
        shown.address = device.IP;
        shown.name = ui::DeviceListSource::displayName(device);
        shown.realName = device.RealName;
        shown.model = KeServices::Models::modelCode(device.RealName);
        shown.interface = finding.interfaceName;
        if (finding.facts)
            scan::addFacts(shown, *finding.facts);
        // With the history on, what it keeps of each row, the absent ones' notes among it.
        if (page_.History()) {
            const platform::KnownDevice* known = page_.HistoryDeviceOf(row);
            shown.history = known ? scan::RememberedDevice{true, known->newThisRun, known->firstSeen, known->lastSeen,
                                                           known->note}
                                  : scan::RememberedDevice{};
        }
        devices.push_back(std::move(shown));
    }
    export_.exportDevices(std::move(devices));
}

} // namespace korvane
