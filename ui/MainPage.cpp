#include "ui/MainPage.h"

#include "platform/ApplicationView.h"
#include "platform/Clipboard.h"
#include "platform/DatagramSocket.h"
#include "platform/Dispatcher.h"
#include "platform/Log.h"
#include "platform/NetworkInformation.h"
#include "services/common/ZelvoxaServices.h"
#include "services/models/DeviceFactsReader.h"
#include "services/models/DeviceRecordRules.h"
#include "services/models/SiteFinder.h"
#include "ui/DevicePanelText.h"
#include "ui/HistoryStateText.h"
#include "ui/PageKeys.h"

#include <QDateTime>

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
    btnCopyRouteId = 8,
};

// A hook nobody set does nothing.
template <class... Args, class... Given>
void raise(const std::function<void(Args...)>& hook, Given&&... args)
{
    if (hook)
        hook(std::forward<Given>(args)...);
}

} // namespace

MainPage::MainPage(MainPageServices page)
    : host_(page.host), dispatcher_(page.host.GetDispatcher()), view_(page.view), desktop_(page.sources.desktop),
      update_(page.sources.update, page.sources.desktop), status_(page.timers), search_(page.timers)
{
    MainPageSources& services = page.sources;
    runStartedAt_ = QDateTime::currentMSecsSinceEpoch();
    const bool readsFacts = services.facts && services.pool;
    history_ = std::make_unique<ui::PageHistory>(dispatcher_, rows_, std::move(services.sites), services.pool, readsFacts);
    facts_ = std::make_unique<ui::RowFacts>(
        dispatcher_, rows_, *history_,
        ui::RowFacts::Sources{std::move(services.facts), services.pool, std::move(services.consoles),
                              std::move(services.routes)});
    rows_.source().setHistory(history_.get());
    rows_.setHooks({
        .panelChanged = [this](std::size_t row) { panelChanged(row); },
        .countChanged = [this] { countChanged(); },
        .newOnSite = [this](std::size_t row) { raise(events_.newOnSite, devicesList[row]); },
        .addressShared = [this](const QString& ip) { facts_->findRoute(ip); },
    });
    history_->SetHooks({
        .told = [this](const QString& text) { status_.commandFinished(text); },
        .siteRead =
            [this] {
                listAbsent();
                // Its earlier values and note may have changed, and the site and its name.
                selectionChanged();
            },
        .gatewaySilent =
            [this](const QString& gateway) {
                status_.commandFinished(ui::silentGatewayText(gateway));
                selectionChanged();
            },
    });
    update_.SetStarted([this] { status_.updateCheckStarted(); });
    update_.SetFinished([this](const ui::UpdateCheckResult& result) { status_.updateCheckFinished(result); });
    search_.setHooks({.started = [this] { status_.searchStarted(); },
                      .ended =
                          [this](bool asked) {
                              StatusLine_SearchEnded(asked);
                              status_.searchEnded();
                          }});
    // Before the widgets are built: the first ping leaves while they are.
    zelvoxa_ = std::make_unique<ZelvoxaServices>(std::move(services.socket), std::move(services.network));
    InitializeComponent();
    zelvoxa_->add_DeviceFound([this](const QString& ip, const QString& name, const QString& interfaceName) {
        Zelvoxa_DeviceFound(ip, name, interfaceName);
    });
    // The first ping is under way already; the service tells of it as these are set.
    zelvoxa_->SetPingStarted([this] {
        status_.pingStarted();
        search_.pingStarted();
    });
    // The status line first: a search that ends at once tells how its ping failed.
    zelvoxa_->SetPingFinished([this](const KeServices::Common::PingReport& report) {
        status_.pingFinished(report);
        search_.pingFinished(report);
    });
    host_.SetKeyUp([this](int virtualKey) { MainPage_KeyUp(virtualKey); });
    host_.SetSearchKeys(ui::pageKeys().search);
    host_.SetAccelerators({{ui::pageKeys().quit, [this] { view_.TryConsolidate(); }},
                           {{ui::pageKeys().exportList}, [this] { raise(events_.exportRequested); }}});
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
            listViewDevices->SetItemsSource(&rows_.source());
            rows_.setView(listViewDevices);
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
    case btnCopyRouteId:
        if (auto* button = dynamic_cast<platform::Button*>(target))
            button->SetClick([this] { btnCopyRoute_Click(); });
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

platform::Task MainPage::Zelvoxa_DeviceFound(QString ip, QString name, QString interfaceName)
{
    // Only the name test runs here; page state belongs to the UI thread.
    if (!KeServices::Models::modelCode(name))
        co_return;
    switch (pendingAnswers_.add(ip, name, interfaceName)) {
    case ui::PendingAnswers::Added::Joined:
        co_return;
    case ui::PendingAnswers::Added::Dropped:
        if (!warnedAnswersDropped_.exchange(true))
            qCWarning(lcDiscovery) << "more senders wait for the list than it can hold; dropped the answer of" << ip;
        co_return;
    case ui::PendingAnswers::Added::FirstWaiting:
        break;
    }
    // Scheduled outside the co_await: GCC 12 may destroy temporaries of an
    // awaited expression twice (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=100611);
    // await it directly once the oldest compiler we build with has the fix.
    auto step = dispatcher_.RunAsync(DispatchPriority::High, takeAnswersStep());
    co_await step;
}

std::function<void()> MainPage::takeAnswersStep()
{
    return [this, page = lifetime_.watch()] {
        if (page.alive())
            takeAnswers();
    };
}

void MainPage::takeAnswers()
{
    // A few at a time, so that a flood leaves the loop its frames and input;
    // the rest waits behind the work queued meanwhile (console answers, the
    // search's end), which a flood would otherwise hold back for its length.
    constexpr std::size_t AnswersPerStep = 64;
    bool more = false;
    std::vector<std::size_t> toCheck;
    for (const ui::PendingAnswers::Answer& answer : pendingAnswers_.take(AnswersPerStep, more))
        addDevice(answer.ip, answer.name, answer.interfaceName, toCheck);
    facts_->checkConsoles(toCheck);
    if (more)
        dispatcher_.RunAsync(DispatchPriority::Normal, takeAnswersStep());
}

void MainPage::addDevice(const QString& ip, const QString& name, const QString& interfaceName, std::vector<std::size_t>& toCheck)
{
    using Kind = ui::DeviceRows::Placed::Kind;
    const auto [kind, row] = rows_.answer(ip, name, interfaceName);
    if (kind == Kind::Ignored)
        return;
    if (kind == Kind::Full) {
        if (!std::exchange(warnedListFull_, true))
            qCWarning(lcDiscovery) << "device list is full at" << MaxDevices << "rows; new addresses are not listed,"
                                   << "first dropped:" << ip;
        return;
    }
    if (kind == Kind::Added && devicesList.size() == MaxDevices)
        status_.listFull();
    // The host may have learnt the MAC address since the last answer.
    if (const auto& facts = rows_.finding(row).facts; kind != Kind::Again || (facts && !facts->mac))
        facts_->read(row);
    history_->answered(row, QDateTime::currentMSecsSinceEpoch());
    toCheck.push_back(row);
    if (kind != Kind::Added)
        return;
    if (listViewDevices)
        listViewDevices->ItemsAppended();
    raise(events_.deviceAdded, devicesList.back());
}

void MainPage::panelChanged(std::size_t row)
{
    if (selectedRow_ == row)
        selectionChanged();
}

void MainPage::selectionChanged()
{
    raise(selectedDeviceChanged_);
}

platform::DevicePanel MainPage::SelectedPanel() const
{
    if (!selectedRow_)
        return {};
    return rows_.panelOf(*selectedRow_, history_->knownOf(*selectedRow_), runStartedAt_);
}

void MainPage::StatusLine_SearchEnded(bool asked)
{
    // A search whose pings never left the host asked nobody.
    if (!asked)
        return;
    raise(events_.searchEnded);
    history_->searchEnded();
    const auto marked = rows_.searchEnded();
    searchEnded_ = true;
    // From what the history last said, so that the count the status line
    // tells next has them; its answer to this search's end lists the rest.
    listAbsent();
    // Before the status line tells how the search ended.
    countChanged();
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
    selectedRow_ = selected ? index : std::nullopt;
    if (ControlPanels)
        ControlPanels->SetVisibility(selected ? Visibility::Visible : Visibility::Collapsed);
    selectionChanged();
}

void MainPage::listViewDevices_ItemClick()
{
}

void MainPage::listViewDevices_ItemInvoked()
{
    // Enter on a row that did not answer: nothing opens, and the user hears why.
    if (selectedAbsent()) {
        status_.commandFinished(ui::absentConsoleReason());
        return;
    }
    Button_Click();
}

bool MainPage::selectedAbsent() const
{
    return selectedRow_ && rows_.absent(*selectedRow_);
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
        {QStringLiteral("Mở trang quản trị"), [this] { Button_Click(); }, {}, [this] { return !selectedAbsent(); }},
        {QStringLiteral("Sao chép địa chỉ"), [this] { listViewDevices_CopyRequested(); }, ui::pageKeys().copyAddress},
        {QStringLiteral("Sao chép đường dẫn"),
         [this] {
             if (mSelector)
                 copySelected(ui::CopiedText::Link, ui::consoleAddress(mSelector->IP));
         }},
        {QStringLiteral("Xuất danh sách…"), [this] { raise(events_.exportRequested); }, ui::pageKeys().exportList},
    };
}

void MainPage::btnUpdateList_Click()
{
    status_.userSearchAsked();
    search();
}

void MainPage::RefreshPeriodically()
{
    status_.periodicSearchAsked();
    search();
}

void MainPage::search()
{
    rows_.searchStarted();
    history_->searchStarted();
    raise(events_.searchStarted);
    zelvoxa_->sendPingPackages();
}

void MainPage::Button_Click()
{
    // The panel that holds the button is hidden while nothing is selected;
    // the device of an absent row did not answer, so nothing would open.
    if (!mSelector || selectedAbsent())
        return;
    ui::openConsole(mSelector->IP, desktop_);
}

void MainPage::btnCheckUpdate_Click()
{
    update_.checkupdate();
}

void MainPage::btnCopyRoute_Click()
{
    const QString command = SelectedPanel().routeAdd;
    if (!command.isEmpty())
        copySelected(ui::CopiedText::Command, command);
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

void MainPage::SetEvents(Events events)
{
    events_ = std::move(events);
}

bool MainPage::SelectDevice(const QString& ip)
{
    const auto& rows = rows_.rowsOf(ip);
    if (rows.empty() || !listViewDevices)
        return false;
    return listViewDevices->Select(rows.front());
}

void MainPage::countChanged()
{
    const auto counts = rows_.counts();
    status_.deviceCountChanged(counts.answering, counts.unanswered, counts.fresh, counts.absent);
}

void MainPage::listAbsent()
{
    if (searchEnded_)
        history_->listAbsent();
}

void MainPage::AttachHistory(platform::DeviceHistory& history)
{
    history_->attach(history, runStartedAt_);
}

void MainPage::DetachHistory()
{
    history_->detach();
}

void MainPage::SetHistoryNote(std::size_t row, const QString& note)
{
    if (history_->setNote(row, note) && listViewDevices)
        listViewDevices->ItemChanged(row);
}

void MainPage::HistoryForgotten()
{
    const auto remembered = history_->rememberedRows();
    history_->siteForgotten();
    for (const std::size_t row : rows_.forgetSite())
        rows_.changed(row);
    for (const std::size_t row : remembered)
        rows_.changed(row);
    if (selectedRow_)
        selectionChanged();
}

} // namespace korvane
