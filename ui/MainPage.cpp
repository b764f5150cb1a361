#include "ui/MainPage.h"

#include "platform/ApplicationView.h"
#include "platform/Clipboard.h"
#include "platform/DatagramSocket.h"
#include "platform/Dispatcher.h"
#include "platform/Log.h"
#include "platform/NetworkInformation.h"
#include "services/common/ZelvoxaServices.h"
#include "services/models/DeviceRecordRules.h"
#include "ui/PageKeys.h"

#include <exception>
#include <utility>

namespace korvane {

using KeServices::Common::ZelvoxaServices;
using platform::DispatchPriority;
using platform::Visibility;

namespace {

enum ConnectionId {
    GridControlPanelsId = 1,
    btnUpdateListId = 2,
    listViewDevicesId = 3,
    ControlPanelsId = 4,
    consoleButtonId = 5,
    btnCheckUpdateId = 6,
    txtStatusId = 7,
};

} // namespace

MainPage::MainPage(MainPageServices services)
    : host_(services.host), dispatcher_(services.host.GetDispatcher()), view_(services.view), desktop_(services.desktop),
      update_(services.update, services.desktop), status_(services.timers)
{
    update_.SetStarted([this] { status_.updateCheckStarted(); });
    update_.SetFinished([this](const ui::UpdateCheckResult& result) { status_.updateCheckFinished(result); });
    status_.SetSearchEnded([this](bool asked) { StatusLine_SearchEnded(asked); });
    InitializeComponent();
    zelvoxa_ = std::make_unique<ZelvoxaServices>(std::move(services.socket), std::move(services.network));
    zelvoxa_->add_DeviceFound([this](const QString& ip, const QString& name) { Zelvoxa_DeviceFound(ip, name); });
    // The first ping is under way already; the service tells of it as these are set.
    zelvoxa_->SetPingStarted([this] { status_.pingStarted(); });
    zelvoxa_->SetPingFinished([this](const KeServices::Common::PingReport& report) { status_.pingFinished(report); });
    host_.SetKeyUp([this](int virtualKey) { MainPage_KeyUp(virtualKey); });
    host_.SetSearchKeys(ui::pageKeys().search);
    host_.SetAccelerators({{ui::pageKeys().quit, [this] { view_.TryConsolidate(); }}});
}

MainPage::~MainPage() = default;

void MainPage::InitializeComponent()
{
    if (_contentLoaded)
        return;
    _contentLoaded = true;
    host_.LoadComponent(*this);
}

void MainPage::Connect(int connectionId, platform::UIElement* target)
{
    switch (connectionId) {
    case GridControlPanelsId:
        if (auto* grid = dynamic_cast<platform::Grid*>(target))
            GridControlPanels = grid;
        break;
    case btnUpdateListId:
        if (auto* button = dynamic_cast<platform::Button*>(target)) {
            btnUpdateList = button;
            btnUpdateList->SetClick([this] { btnUpdateList_Click(); });
            btnUpdateList->SetKeys(ui::pageKeys().refresh);
        }
        break;
    case listViewDevicesId:
        if (auto* list = dynamic_cast<platform::ListView*>(target)) {
            listViewDevices = list;
            listViewDevices->SetSelectionChanged([this] { listViewDevices_SelectionChanged(); });
            listViewDevices->SetItemInvoked([this] { listViewDevices_ItemInvoked(); });
            listViewDevices->SetCopyRequested([this] { listViewDevices_CopyRequested(); });
            listViewDevices->SetContextCommands(contextCommands());
            listViewDevices->SetFilterChanged([this](const QString& text, std::size_t shown, std::size_t listed) {
                status_.filterChanged(text, shown, listed);
            });
            // Bound once: later additions are appended, so the user's
            // selection survives them.
            listViewDevices->SetItemsSource(&devicesSource_);
        }
        break;
    case ControlPanelsId:
        if (auto* panel = dynamic_cast<platform::ScrollViewer*>(target))
            ControlPanels = panel;
        break;
    case consoleButtonId:
        if (auto* button = dynamic_cast<platform::Button*>(target)) {
            button->SetClick([this] { Button_Click(); });
            button->SetKeys(ui::pageKeys().openConsole);
        }
        break;
    case btnCheckUpdateId:
        if (auto* toggle = dynamic_cast<platform::AppBarToggleButton*>(target)) {
            btnCheckUpdate = toggle;
            btnCheckUpdate->SetClick([this] { btnCheckUpdate_Click(); });
            btnCheckUpdate->SetKeys(ui::pageKeys().checkUpdate);
        }
        break;
    case txtStatusId:
        if (auto* text = dynamic_cast<platform::TextBlock*>(target)) {
            txtStatus = text;
            status_.SetLabel(txtStatus);
        }
        break;
    default:
        break;
    }
    _contentLoaded = true;
}

platform::ComponentConnector* MainPage::GetBindingConnector(int, platform::UIElement*)
{
    return nullptr;
}

platform::Task MainPage::Zelvoxa_DeviceFound(QString ip, QString name)
{
    // Only the name test runs here; page state belongs to the UI thread.
    if (!KeServices::Models::modelCode(name))
        co_return;
    std::weak_ptr<MainPage*> page = self_;
    // Scheduled outside the co_await: GCC 12 may destroy temporaries of an
    // awaited expression twice (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=100611);
    // await it directly once the oldest compiler we build with has the fix.
    auto step = dispatcher_.RunAsync(DispatchPriority::High, [page, ip, name] {
        if (auto self = page.lock())
            (*self)->addDevice(ip, name);
    });
    co_await step;
}

void MainPage::addDevice(const QString& ip, const QString& name)
{
    if (const auto listed = rowOfAddress_.constFind(ip); listed != rowOfAddress_.cend()) {
        // The record stays as it was first built; only its mark can change.
        if (!answers_.answered(*listed))
            return;
        status_.deviceCountChanged(devicesList.size(), answers_.staleCount());
        if (listViewDevices)
            listViewDevices->ItemChanged(*listed);
        return;
    }
    if (devicesList.size() >= MaxDevices) {
        if (!std::exchange(warnedListFull_, true))
            qCWarning(lcDiscovery) << "device list is full at" << MaxDevices << "rows; new addresses are not listed,"
                                   << "first dropped:" << ip;
        return;
    }
    rowOfAddress_.insert(ip, devicesList.size());
    devicesList.push_back(KeServices::Models::deviceRecord(ip, name));
    status_.deviceCountChanged(devicesList.size(), answers_.staleCount());
    if (devicesList.size() == MaxDevices)
        status_.listFull();
    answers_.listed();
    if (listViewDevices)
        listViewDevices->ItemsAppended();
}

void MainPage::StatusLine_SearchEnded(bool asked)
{
    // A search whose pings never left the host asked nobody.
    if (!asked)
        return;
    const auto marked = answers_.searchEnded();
    // Before the status line tells how the search ended.
    status_.deviceCountChanged(devicesList.size(), answers_.staleCount());
    if (!listViewDevices)
        return;
    for (const std::size_t row : marked)
        listViewDevices->ItemChanged(row);
}

void MainPage::listViewDevices_SelectionChanged()
{
    const auto index = listViewDevices ? listViewDevices->SelectedIndex() : std::nullopt;
    const bool selected = index && *index < devicesList.size();
    mSelector = selected ? &devicesList[*index] : nullptr;
    if (ControlPanels)
        ControlPanels->SetVisibility(selected ? Visibility::Visible : Visibility::Collapsed);
    if (selectedDeviceChanged_)
        selectedDeviceChanged_();
}

void MainPage::listViewDevices_ItemClick()
{
}

void MainPage::listViewDevices_ItemInvoked()
{
    Button_Click();
}

void MainPage::listViewDevices_CopyRequested()
{
    if (mSelector)
        copySelected(ui::CopiedText::Address, mSelector->IP);
}

void MainPage::copySelected(ui::CopiedText kind, QString text)
{
    try {
        desktop_.clipboard.SetText(text);
    } catch (const std::exception& error) {
        qCWarning(lcUi) << "could not copy" << text << ":" << error.what();
        status_.copyFailed(kind);
        return;
    }
    status_.copied(kind, text);
}

std::vector<platform::ListCommand> MainPage::contextCommands()
{
    return {
        {QStringLiteral("Mở trang quản trị"), [this] { Button_Click(); }},
        {QStringLiteral("Sao chép địa chỉ"), [this] { listViewDevices_CopyRequested(); }, ui::pageKeys().copyAddress},
        {QStringLiteral("Sao chép đường dẫn"),
         [this] {
             if (mSelector)
                 copySelected(ui::CopiedText::Link, ui::consoleAddress(mSelector->IP));
         }},
    };
}

void MainPage::btnUpdateList_Click()
{
    answers_.searchStarted();
    zelvoxa_->sendPingPackages();
}

void MainPage::Button_Click()
{
    // The panel that holds the button is hidden while nothing is selected.
    if (!mSelector)
        return;
    ui::openConsole(mSelector->IP, desktop_);
}

void MainPage::btnCheckUpdate_Click()
{
    update_.checkupdate();
}

void MainPage::MainPage_KeyUp(int virtualKey)
{
    if (virtualKey != static_cast<int>(platform::VirtualKey::F11))
        return;
    if (view_.IsFullScreenMode()) {
        view_.ExitFullScreenMode();
        return;
    }
    view_.TryEnterFullScreenMode();
}

void MainPage::SetSelectedDeviceChanged(std::function<void()> handler)
{
    selectedDeviceChanged_ = std::move(handler);
}

} // namespace korvane
