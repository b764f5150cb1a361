#pragma once

#include "platform/Async.h"
#include "platform/Page.h"
#include "services/models/DeviceModels.h"
#include "services/models/DeviceRecordRules.h"
#include "ui/ConsoleOpening.h"
#include "ui/DeviceAnswers.h"
#include "ui/DeviceListSource.h"
#include "ui/StatusLine.h"
#include "ui/UpdateCheck.h"

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace KeServices::Common {
class ZelvoxaServices;
}

namespace korvane::platform {
class ApplicationView;
class DatagramSocket;
class Dispatcher;
class NetworkInformation;
class TimerFactory;
} // namespace korvane::platform

namespace korvane {

// What the page works with. The socket and network information become the
// page's discovery service once the markup is loaded.
struct MainPageServices {
    platform::PageHost& host;
    platform::ApplicationView& view;
    platform::TimerFactory& timers; // the UI thread's
    std::unique_ptr<platform::DatagramSocket> socket;
    std::shared_ptr<platform::NetworkInformation> network;
    ui::ConsoleDesktop desktop;
    ui::UpdateCheckContext update;
};

// The device browser: lists every device that answers with a known model
// code, one row per address, and drives the selected device's control panel.
// Everything but Zelvoxa_DeviceFound runs on the UI thread.
class MainPage final : public platform::ComponentConnector {
public:
    // The most rows the list holds (the limit korvane-scan keeps too).
    static constexpr std::size_t MaxDevices = KeServices::Models::DeviceListLimit;

    explicit MainPage(MainPageServices services);
    ~MainPage() override;

    MainPage(const MainPage&) = delete;
    MainPage& operator=(const MainPage&) = delete;

    void InitializeComponent();
    void Connect(int connectionId, platform::UIElement* target) override;
    // None for every id: the markup has no compiled bindings.
    platform::ComponentConnector* GetBindingConnector(int connectionId, platform::UIElement* target);

    // Handler of the discovery service's reports, on its network thread.
    platform::Task Zelvoxa_DeviceFound(QString ip, QString name);

    void MainPage_KeyUp(int virtualKey);
    void listViewDevices_SelectionChanged();
    void listViewDevices_ItemClick();
    // Enter or a double click on a row: as the console button.
    void listViewDevices_ItemInvoked();
    // The copy key on a row: its address.
    void listViewDevices_CopyRequested();
    void btnUpdateList_Click();
    void Button_Click();
    void btnCheckUpdate_Click();

    // A search is over, SEARCH_TIME after its last ping: rows that did not
    // answer since the latest refresh (or the first ping) are marked until
    // they answer again. `asked` is false when no ping of it left the host.
    // A ping on one new interface alone starts no round of its own: rows on
    // the other links were not asked again.
    void StatusLine_SearchEnded(bool asked);

    // For the window that renders the control panel.
    const std::deque<KeServices::Models::DeviceModels>& Devices() const { return devicesList; }
    const KeServices::Models::DeviceModels* SelectedDevice() const { return mSelector; }
    bool ContentLoaded() const { return _contentLoaded; }

    // The text under the title; others tell it what they did.
    ui::StatusLine& Status() { return status_; }

    // Raised on the UI thread after the selected device changed. One handler.
    void SetSelectedDeviceChanged(std::function<void()> handler);

private:
    void addDevice(const QString& ip, const QString& name);
    void copySelected(ui::CopiedText kind, QString text);
    std::vector<platform::ListCommand> contextCommands();

    std::deque<KeServices::Models::DeviceModels> devicesList; // records never move
    bool warnedListFull_ = false;
    QHash<QString, std::size_t> rowOfAddress_;                  // the IPs of devicesList
    ui::DeviceAnswers answers_;
    ui::DeviceListSource devicesSource_{devicesList, answers_};
    const KeServices::Models::DeviceModels* mSelector = nullptr;

    platform::PageHost& host_;
    platform::Dispatcher& dispatcher_; // the UI thread's, taken on it
    platform::ApplicationView& view_;
    ui::ConsoleDesktop desktop_;
    ui::UpdateCheck update_;
    std::function<void()> selectedDeviceChanged_;
    ui::StatusLine status_; // before the markup is connected to it

    platform::Grid* GridControlPanels = nullptr;
    platform::Button* btnUpdateList = nullptr;
    platform::ListView* listViewDevices = nullptr;
    platform::ScrollViewer* ControlPanels = nullptr;
    platform::AppBarToggleButton* btnCheckUpdate = nullptr;
    platform::TextBlock* txtStatus = nullptr;
    bool _contentLoaded = false;

    // List update steps still queued when the page goes find it gone.
    std::shared_ptr<MainPage*> self_ = std::make_shared<MainPage*>(this);

    // Last, so it goes first: its network thread stops before the state its
    // handler reaches is destroyed.
    std::unique_ptr<KeServices::Common::ZelvoxaServices> zelvoxa_;
};

} // namespace korvane
