#include "app/desktop/PageFeatures.h"

#include "platform/DeviceHistory.h"
#include "platform/Settings.h"
#include "platform/qt/QtPageControls.h"
#include "ui/HistoryStateText.h"
#include "ui/ListedDevices.h"
#include "ui/MainPage.h"

#include <QWidget>

namespace korvane {

PageFeatures::PageFeatures(MainPage& page, QWidget& window, platform::QtPageControls& controls, Services services)
    : page_(page)
    , window_(window)
    , chooser_(&window)
    , periodic_(timers_, [this] { page_.RefreshPeriodically(); })
    , periodicChoice_(controls.periodicSearch(), services.settings, periodic_)
    , sortChoice_(controls.sortOrder(), services.settings)
    , historyControls_({controls.keepNoHistory(), controls.forgetSite()}, services.settings, services.dialogs,
                       ui::HistoryControls::Events{
                           .currentSite = [this] { return page_.HistoryLink().currentSite(); },
                           .siteName = [this](const platform::SiteKey&) { return page_.HistoryLink().siteName(); },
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
    , newDevices_(page.HistoryLink(), services.settings.HistoryEnabled(), notices_)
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
        .deviceAdded = [this](const KeServices::Models::DeviceModels& device) { newDevices_.deviceAdded(device); },
        .searchEnded = [this] { notices_.searchEnded(page_.HistoryLink().siteName()); },
        .exportRequested = [this] { exportList(); },
        .newOnSite = [this](const KeServices::Models::DeviceModels& device) { newDevices_.newOnSite(device); },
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
    const ui::PageHistory& history = page_.HistoryLink();
    const auto row = page_.SelectedRow();
    const platform::KnownDevice* known = row ? history.knownOf(*row) : nullptr;
    noteField_.SetPlaceholder(history.history() ? QString() : QStringLiteral("Không lưu lịch sử thiết bị"));
    notes_.show(known ? std::optional<std::int64_t>(static_cast<std::int64_t>(*row)) : std::nullopt,
                known ? known->note : QString());
    const auto site = history.history() ? history.currentSite() : std::nullopt;
    siteName_.show(site, history.siteDevices().siteName);
    const QString why = history.silentGateway().isEmpty() ? QString() : ui::silentGatewayReason(history.silentGateway());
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
    export_.exportDevices(ui::listedDevices(page_.Rows(), page_.HistoryLink()));
}

} // namespace korvane
