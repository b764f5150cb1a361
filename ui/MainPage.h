#pragma once

#include "platform/Async.h"
#include "platform/DevicePanel.h"
#include "platform/Page.h"
#include "ui/MainPageServices.h"
#include "ui/PageHistory.h"
#include "ui/PendingAnswers.h"
#include "ui/SearchRound.h"
#include "ui/StatusLine.h"
#include "ui/UpdateCheck.h"
#include "ui/devices/DeviceRows.h"
#include "ui/devices/RowFacts.h"

#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace KeServices::Common {
class ZelvoxaServices;
}

namespace korvane {

// The device browser: lists every device that answers with a known model
// code, one row per address and link, and drives the selected device's
// control panel. Each row's console is checked once when it is listed and
// once more for each later search it answers.
// Everything but Zelvoxa_DeviceFound runs on the UI thread.
class MainPage final : public platform::ComponentConnector {
public:
    // The most rows the list holds (the limit korvane-scan keeps too).
    static constexpr std::size_t MaxDevices = ui::DeviceRows::MaxRows;

    explicit MainPage(MainPageServices services);
    ~MainPage() override;

    MainPage(const MainPage&) = delete;
    MainPage& operator=(const MainPage&) = delete;

    void InitializeComponent();
    void Connect(int connectionId, platform::UIElement* target) override;
    // None for every id: the markup has no compiled bindings.
    platform::ComponentConnector* GetBindingConnector(int connectionId, platform::UIElement* target);

    // Handler of the discovery service's reports, on its network thread.
    platform::Task Zelvoxa_DeviceFound(QString ip, QString name, QString interfaceName = {});

    void MainPage_KeyUp(int virtualKey);
    void listViewDevices_SelectionChanged();
    void listViewDevices_ItemClick();
    // Enter or a double click on a row: as the console button.
    void listViewDevices_ItemInvoked();
    // The copy key on a row: its address.
    void listViewDevices_CopyRequested();
    void btnUpdateList_Click();
    // The same search, asked by «Tự tìm lại mỗi» rather than the user.
    void RefreshPeriodically();
    void Button_Click();
    void btnCheckUpdate_Click();
    // "Chép lệnh": the command that adds a route to a device outside the subnets.
    void btnCopyRoute_Click();

    // A search is over, SearchRound::SEARCH_TIME after its last ping: rows that did not
    // answer since the latest refresh (or the first ping) are marked until
    // they answer again. `asked` is false when no ping of it left the host.
    // A ping on one new interface alone starts no round of its own: rows on
    // the other links were not asked again.
    void StatusLine_SearchEnded(bool asked);

    // Every row, what the host found of it and how it answers.
    const ui::DeviceRows& Rows() const { return rows_; }
    // The page's link to the device history: what it holds of each row.
    const ui::PageHistory& HistoryLink() const { return *history_; }
    // For the window that renders the control panel.
    const std::deque<KeServices::Models::DeviceModels>& Devices() const { return devicesList; }
    const KeServices::Models::DeviceModels* SelectedDevice() const { return mSelector; }
    // What the panel shows of the selected device; empty while none is.
    platform::DevicePanel SelectedPanel() const;
    bool ContentLoaded() const { return _contentLoaded; }

    // The text under the title; others tell it what they did.
    ui::StatusLine& Status() { return status_; }

    // Raised on the UI thread after the selected device changed, or what its
    // panel shows did (its fields too). One handler.
    void SetSelectedDeviceChanged(std::function<void()> handler);

    // What the window's own features follow, on the UI thread. One handler each.
    struct Events {
        std::function<void()> searchStarted; // a refresh, the user's or a periodic one
        std::function<void(const KeServices::Models::DeviceModels&)> deviceAdded; // a new row
        std::function<void()> searchEnded;     // a search that asked someone
        std::function<void()> exportRequested; // «Xuất danh sách…» or its key
        // A row whose device the history never saw on this site before this run, once.
        std::function<void(const KeServices::Models::DeviceModels&)> newOnSite = {};
    };
    void SetEvents(Events events);

    // Selects the device's row, as a click on it would; false when it is not shown.
    bool SelectDevice(const QString& ip);

    // The device history, once it is open: every answer is recorded in it,
    // those before this call too. Detach it before it goes.
    void AttachHistory(platform::DeviceHistory& history);
    void DetachHistory();
    void NameCurrentSite(const QString& name) { history_->nameSite(name); }
    // The row's note, shown in it at once; dropped while the history has not read its device.
    void SetHistoryNote(std::size_t row, const QString& note);
    // The history forgot the current site, or all of it: the rows lose what it told of them.
    void HistoryForgotten();
    std::optional<std::size_t> SelectedRow() const { return selectedRow_; }

private:
    std::function<void()> takeAnswersStep();
    void takeAnswers();
    void addDevice(const QString& ip, const QString& name, const QString& interfaceName, std::vector<std::size_t>& toCheck);
    // The site's devices that did not answer, below the rest, once a search has ended.
    void listAbsent();
    void countChanged();
    // Only the panel of the row, if open, reads differently.
    void panelChanged(std::size_t row);
    void selectionChanged();
    void search(); // a refresh, either way it was asked
    bool selectedAbsent() const; // the selected row did not answer in this run
    void copySelected(ui::CopiedText kind, QString text);
    std::vector<platform::ListCommand> contextCommands();

    std::deque<KeServices::Models::DeviceModels> devicesList; // records never move; the rows fill it
    ui::DeviceRows rows_{devicesList};
    bool warnedListFull_ = false;
    const KeServices::Models::DeviceModels* mSelector = nullptr;
    std::optional<std::size_t> selectedRow_;
    platform::HistoryTime runStartedAt_;
    bool searchEnded_ = false; // a search that asked someone has ended in this run

    platform::PageHost& host_;
    platform::Dispatcher& dispatcher_; // the UI thread's, taken on it
    platform::ApplicationView& view_;
    ui::ConsoleDesktop desktop_;
    ui::UpdateCheck update_;
    std::function<void()> selectedDeviceChanged_;
    Events events_;
    ui::StatusLine status_; // before the markup is connected to it
    ui::SearchRound search_;
    std::unique_ptr<ui::PageHistory> history_;
    // After the history it tells of facts: once it is gone, no result arrives.
    std::unique_ptr<ui::RowFacts> facts_;

    platform::Grid* GridControlPanels = nullptr;
    platform::Button* btnUpdateList = nullptr;
    platform::ListView* listViewDevices = nullptr;
    platform::ScrollViewer* ControlPanels = nullptr;
    platform::AppBarToggleButton* btnCheckUpdate = nullptr;
    platform::TextBlock* txtStatus = nullptr;
    bool _contentLoaded = false;

    // List update steps still queued when the page goes find it gone.
    platform::Lifetime lifetime_;

    // Filled on the network thread, taken on the UI thread; senders beyond
    // twice the list's rows cannot all be shown.
    ui::PendingAnswers pendingAnswers_{2 * MaxDevices};
    std::atomic<bool> warnedAnswersDropped_ = false;

    // Last, so it goes first: its network thread stops before the state its
    // handler reaches is destroyed.
    std::unique_ptr<KeServices::Common::ZelvoxaServices> zelvoxa_;
};

} // namespace korvane
