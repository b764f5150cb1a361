#include "ui/MainPage.h"

#include "platform/ApplicationView.h"
#include "platform/Clipboard.h"
#include "platform/ConsoleProbe.h"
#include "platform/DatagramSocket.h"
#include "platform/Dispatcher.h"
#include "platform/Log.h"
#include "platform/NetworkInformation.h"
#include "platform/RouteLookup.h"
#include "platform/WorkerPool.h"
#include "services/common/ZelvoxaServices.h"
#include "services/console/ConsoleCheckQueue.h"
#include "services/models/DeviceFactsReader.h"
#include "services/models/DeviceRecordRules.h"
#include "services/models/SiteFinder.h"
#include "ui/DevicePanelText.h"
#include "ui/HistoryStateText.h"
#include "ui/PageKeys.h"

#include <QCollator>
#include <QDateTime>

#include <algorithm>
#include <exception>
#include <variant>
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

} // namespace

MainPage::MainPage(MainPageServices services)
    : host_(services.host), dispatcher_(services.host.GetDispatcher()), view_(services.view), desktop_(services.desktop),
      update_(services.update, services.desktop), status_(services.timers)
{
    facts_ = std::move(services.facts);
    pool_ = services.pool;
    routes_ = std::move(services.routes);
    runStartedAt_ = QDateTime::currentMSecsSinceEpoch();
    history_ = std::make_unique<ui::PageHistory>(dispatcher_, devicesList, findings_, std::move(services.sites), pool_,
                                                 facts_ && pool_);
    devicesSource_.setHistory(history_.get());
    history_->SetHooks({
        // The row too when its device has a note, which its tooltip shows:
        // a flood of devices without one costs the list nothing.
        .rowChanged =
            [this](std::size_t row) {
                const platform::KnownDevice* known = history_->knownOf(row);
                if (known && !known->note.isEmpty())
                    rowChanged(row);
                else
                    panelChanged(row);
            },
        .newOnSite =
            [this](std::size_t row) {
                findings_[row].newOnSite = true;
                ++newOnSite_;
                countChanged();
                rowChanged(row);
                if (events_.newOnSite)
                    events_.newOnSite(devicesList[row]);
            },
        .stateChanged = [this](const platform::HistoryState& state) { historyStateChanged(state); },
        .siteRead =
            [this] {
                listAbsent();
                // Its earlier values and note may have changed, and the site's name.
                if (selectedRow_)
                    panelChanged(*selectedRow_);
            },
        .retired = [this](std::size_t row) { retire(row); },
    });
    if (services.consoles)
        consoleChecks_ = std::make_unique<KeServices::Console::ConsoleCheckQueue>(
            std::move(services.consoles), dispatcher_,
            [this](const QString& ip, const platform::ConsoleAnswer& answer) { consoleAnswered(ip, answer); });
    update_.SetStarted([this] { status_.updateCheckStarted(); });
    update_.SetFinished([this](const ui::UpdateCheckResult& result) { status_.updateCheckFinished(result); });
    status_.SetSearchEnded([this](bool asked) { StatusLine_SearchEnded(asked); });
    // Before the widgets are built: the first ping leaves while they are.
    zelvoxa_ = std::make_unique<ZelvoxaServices>(std::move(services.socket), std::move(services.network));
    InitializeComponent();
    zelvoxa_->add_DeviceFound([this](const QString& ip, const QString& name, const QString& interfaceName) {
        Zelvoxa_DeviceFound(ip, name, interfaceName);
    });
    // The first ping is under way already; the service tells of it as these are set.
    zelvoxa_->SetPingStarted([this] { status_.pingStarted(); });
    zelvoxa_->SetPingFinished([this](const KeServices::Common::PingReport& report) { status_.pingFinished(report); });
    host_.SetKeyUp([this](int virtualKey) { MainPage_KeyUp(virtualKey); });
    host_.SetSearchKeys(ui::pageKeys().search);
    host_.SetAccelerators({{ui::pageKeys().quit, [this] { view_.TryConsolidate(); }},
                           {{ui::pageKeys().exportList}, [this] {
                                if (events_.exportRequested)
                                    events_.exportRequested();
                            }}});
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
    auto step = dispatcher_.RunAsync(DispatchPriority::High, takeAnswersStep(self_));
    co_await step;
}

std::function<void()> MainPage::takeAnswersStep(std::weak_ptr<MainPage*> page)
{
    return [page = std::move(page)] {
        if (auto self = page.lock())
            (*self)->takeAnswers();
    };
}

void MainPage::takeAnswers()
{
    // A few at a time, so that a flood leaves the loop its frames and input;
    // the rest waits behind the work queued meanwhile (console answers, the
    // search's end), which a flood would otherwise hold back for its length.
    constexpr std::size_t AnswersPerStep = 64;
    bool more = false;
    for (const ui::PendingAnswers::Answer& answer : pendingAnswers_.take(AnswersPerStep, more))
        addDevice(answer.ip, answer.name, answer.interfaceName);
    if (more)
        dispatcher_.RunAsync(DispatchPriority::Normal, takeAnswersStep(self_));
}

void MainPage::addDevice(const QString& ip, const QString& name, const QString& interfaceName)
{
    if (const auto listed = rowOfAnswer_.constFind({ip, interfaceName}); listed != rowOfAnswer_.cend()) {
        answeredAgain(*listed, name);
        return;
    }
    if (devicesList.size() >= MaxDevices) {
        if (!std::exchange(warnedListFull_, true))
            qCWarning(lcDiscovery) << "device list is full at" << MaxDevices << "rows; new addresses are not listed,"
                                   << "first dropped:" << ip;
        return;
    }
    const std::size_t row = devicesList.size();
    // One text per link, not one per row.
    const QString link = *linkNames_.insert(interfaceName);
    devicesList.push_back(KeServices::Models::deviceRecord(ip, name));
    rowOfAnswer_.insert({devicesList.back().IP, link}, row);
    findings_.push_back({link});
    countChanged();
    if (devicesList.size() == MaxDevices)
        status_.listFull();
    answers_.listed();
    shareAddress(ip, row);
    readFacts(row);
    history_->answered(row, QDateTime::currentMSecsSinceEpoch());
    checkConsole(row);
    if (listViewDevices)
        listViewDevices->ItemsAppended();
    if (events_.deviceAdded)
        events_.deviceAdded(devicesList.back());
}

void MainPage::answeredAgain(std::size_t row, const QString& name)
{
    if (answers_.retired(row))
        return;
    if (answers_.absent(row)) {
        absentAnswered(row, name);
        return;
    }
    bool changed = answers_.answered(row);
    if (changed)
        countChanged();
    changed = renamed(row, name) || changed;
    // The host may have learnt the MAC address since the last answer.
    if (const auto& facts = findings_[row].facts; facts && !facts->mac)
        readFacts(row);
    history_->answered(row, QDateTime::currentMSecsSinceEpoch());
    checkConsole(row);
    if (changed)
        rowChanged(row);
}

// An address handed to another device must not open it under the old name.
bool MainPage::renamed(std::size_t row, const QString& name)
{
    KeServices::Models::DeviceModels& device = devicesList[row];
    const auto record = KeServices::Models::deviceRecord(device.IP, name);
    if (record.Name == device.Name && record.RealName == device.RealName)
        return false;
    findings_[row].previousName = ui::DeviceListSource::displayName(device);
    device.Name = record.Name;
    device.RealName = record.RealName;
    return true;
}

// One address on several links is a row on each; every one of them says so.
void MainPage::shareAddress(const QString& ip, std::size_t row)
{
    std::vector<std::size_t>& rows = rowsOfAddress_[ip];
    rows.push_back(row);
    if (rows.size() < 2)
        return;
    auto shared = findings_[rows.front()].shared;
    if (!shared)
        shared = std::make_shared<ui::SharedAddress>();
    shared->links.clear();
    for (const std::size_t each : rows)
        shared->links << findings_[each].interfaceName;
    // In the links' order, not the answers': the mark reads the same every run.
    QCollator byName;
    byName.setNumericMode(true);
    std::sort(shared->links.begin(), shared->links.end(), byName);
    for (const std::size_t each : rows) {
        findings_[each].shared = shared;
        if (each != row)
            rowChanged(each);
    }
    findRoute(ip);
}

// Read in batches, one on the pool at a time: a flood of new rows costs one
// job and one step back, not one of each per row.
void MainPage::readFacts(std::size_t row)
{
    ui::DeviceFinding& finding = findings_[row];
    if (!facts_ || !pool_ || finding.readingFacts)
        return;
    finding.readingFacts = true;
    factsWanted_.push_back(row);
    if (!factsInFlight_)
        postFactsBatch();
}

void MainPage::postFactsBatch()
{
    if (factsWanted_.empty())
        return;
    factsInFlight_ = true;
    struct Wanted {
        std::size_t row;
        QString ip;
        QString link;
    };
    std::vector<Wanted> batch;
    batch.reserve(factsWanted_.size());
    for (const std::size_t row : factsWanted_)
        batch.push_back({row, devicesList[row].IP, findings_[row].interfaceName});
    factsWanted_.clear();
    // The first read loads the makers' registry: never on this thread.
    pool_->post([facts = facts_, ui = &dispatcher_, page = std::weak_ptr<MainPage*>(self_), batch = std::move(batch)] {
        FactsBatch read;
        read.reserve(batch.size());
        for (const Wanted& wanted : batch)
            read.emplace_back(wanted.row, facts->read(wanted.ip, wanted.link));
        ui->RunAsync(DispatchPriority::Normal, [page, read = std::move(read)] {
            if (auto self = page.lock())
                (*self)->factsRead(read);
        });
    });
}

void MainPage::factsRead(const FactsBatch& batch)
{
    factsInFlight_ = false;
    for (const auto& [row, facts] : batch) {
        ui::DeviceFinding& finding = findings_[row];
        finding.readingFacts = false;
        if (!facts.mac)
            qCDebug(lcDiscovery, "no neighbour entry for %s on %s yet", qUtf8Printable(devicesList[row].IP),
                    qUtf8Printable(finding.interfaceName));
        // Looked up again and still without one: the row reads as it did.
        if (finding.facts && !finding.facts->mac && !facts.mac) {
            history_->factsRead(row);
            continue;
        }
        finding.facts = facts;
        // Only a foreign device's note names the link's subnets; a full list
        // keeps none for the others.
        if (finding.facts->subnet && finding.facts->subnet->local)
            finding.facts->subnet->subnets = {};
        // Only a foreign subnet marks the row; the rest is the panel's.
        if (finding.facts->subnet && !finding.facts->subnet->local)
            rowChanged(row);
        else
            panelChanged(row);
        history_->factsRead(row);
    }
    history_->commit();
    postFactsBatch();
}

void MainPage::checkConsole(std::size_t row)
{
    ui::DeviceFinding& finding = findings_[row];
    if (!consoleChecks_ || finding.checkedInSearch == answers_.search())
        return;
    finding.checkedInSearch = answers_.search();
    consoleChecks_->request(devicesList[row].IP);
    if (!finding.console)
        panelChanged(row);
}

void MainPage::consoleAnswered(const QString& ip, const platform::ConsoleAnswer& answer)
{
    if (answer.kind != platform::ConsoleAnswer::Kind::Http)
        qCDebug(lcNet, "console of %s: kind %d %s", qUtf8Printable(ip), static_cast<int>(answer.kind),
                qUtf8Printable(answer.errorName));
    // A check that may have reached the device made the kernel resolve its
    // link address on the way: a row still without one need not wait for the
    // next answer. An unreachable one was not resolved.
    const bool reached = answer.kind != platform::ConsoleAnswer::Kind::Unreachable;
    for (const std::size_t row : rowsOfAddress_.value(ip)) {
        findings_[row].console = answer;
        rowChanged(row);
        if (const auto& facts = findings_[row].facts; reached && facts && !facts->mac)
            readFacts(row);
    }
}

// Which of the links a browser reaches: the routing table's choice.
void MainPage::findRoute(const QString& ip)
{
    if (!routes_ || !pool_)
        return;
    pool_->post([routes = routes_, ui = &dispatcher_, page = std::weak_ptr<MainPage*>(self_), ip] {
        auto route = routes->RouteTo(ip);
        ui->RunAsync(DispatchPriority::Normal, [page, ip, route = std::move(route)] {
            auto self = page.lock();
            if (!self)
                return;
            MainPage& that = **self;
            const auto& rows = that.rowsOfAddress_[ip];
            if (rows.empty() || !that.findings_[rows.front()].shared)
                return;
            ui::SharedAddress& shared = *that.findings_[rows.front()].shared;
            if (const auto* found = std::get_if<platform::RouteLookup::Route>(&route)) {
                shared.reachedLink = found->interfaceName;
                shared.unreachedError.clear();
            } else {
                shared.reachedLink.clear();
                shared.unreachedError = std::get<platform::RouteLookup::NoRoute>(route).errorName;
            }
            for (const std::size_t row : rows)
                that.rowChanged(row);
        });
    });
}

void MainPage::rowChanged(std::size_t row)
{
    if (listViewDevices)
        listViewDevices->ItemChanged(row);
    panelChanged(row);
}

void MainPage::panelChanged(std::size_t row)
{
    if (selectedRow_ == row)
        selectionChanged();
}

void MainPage::selectionChanged()
{
    if (selectedDeviceChanged_)
        selectedDeviceChanged_();
    if (events_.panelChanged)
        events_.panelChanged();
}

platform::DevicePanel MainPage::SelectedPanel() const
{
    if (!selectedRow_)
        return {};
    auto panel = ui::devicePanel(devicesList[*selectedRow_], findings_[*selectedRow_]);
    const auto& mac = findings_[*selectedRow_].facts ? findings_[*selectedRow_].facts->mac : std::nullopt;
    // Read only when the history tells of a change in this run: it walks the rows.
    const auto heldInThisRun = [this, &mac](const QString& value) {
        if (!mac)
            return false;
        for (std::size_t row = 0; row < devicesList.size(); ++row) {
            const auto& facts = findings_[row].facts;
            if (facts && facts->mac == mac && !RowAbsent(row)
                && (devicesList[row].IP == value || devicesList[row].RealName == value))
                return true;
        }
        return false;
    };
    panel.earlier = ui::earlierValuesText(history_->knownOf(*selectedRow_), runStartedAt_, heldInThisRun);
    return panel;
}

void MainPage::StatusLine_SearchEnded(bool asked)
{
    // A search whose pings never left the host asked nobody.
    if (!asked)
        return;
    if (events_.searchEnded)
        events_.searchEnded();
    history_->searchEnded();
    const auto marked = answers_.searchEnded();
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
        {QStringLiteral("Xuất danh sách…"),
         [this] {
             if (events_.exportRequested)
                 events_.exportRequested();
         },
         ui::pageKeys().exportList},
    };
}

void MainPage::btnUpdateList_Click()
{
    answers_.searchStarted();
    history_->searchStarted();
    if (events_.searchStarted)
        events_.searchStarted();
    zelvoxa_->sendPingPackages();
}

void MainPage::Button_Click()
{
    // The panel that holds the button is hidden while nothing is selected;
    // the device of an absent row did not answer, so nothing would open.
    if (!mSelector || (selectedRow_ && answers_.absent(*selectedRow_)))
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
    const auto rows = rowsOfAddress_.value(ip);
    if (rows.empty() || !listViewDevices)
        return false;
    return listViewDevices->Select(rows.front());
}

// Each outcome is said once; discovery goes on whatever it is.
void MainPage::historyStateChanged(const platform::HistoryState& state)
{
    if (state.kind == toldHistory_)
        return;
    toldHistory_ = state.kind;
    if (!state.detail.isEmpty())
        qCWarning(lcHistory, "history %s: %s", state.writes() ? "in use" : state.reads() ? "read only" : "off",
                  qUtf8Printable(state.detail));
    if (const QString text = ui::historyStateText(state); !text.isEmpty())
        status_.commandFinished(text);
}

void MainPage::countChanged()
{
    status_.deviceCountChanged(answers_.answeringCount(), answers_.staleCount(), newOnSite_, answers_.absentCount());
}

void MainPage::listAbsent()
{
    if (!searchEnded_)
        return;
    const auto& known = history_->siteDevices().devices;
    bool added = false;
    for (const std::size_t index : history_->unheldAbsentDevices()) {
        if (devicesList.size() >= MaxDevices)
            break;
        const platform::KnownDevice& device = known[index];
        const std::size_t row = devicesList.size();
        const QString link = *linkNames_.insert(device.interfaceName);
        devicesList.emplace_back(device.shownName, device.deviceName, device.address, QString());
        // An answer from the same place is this device coming back.
        if (!rowOfAnswer_.contains({device.address, link}))
            rowOfAnswer_.insert({device.address, link}, row);
        ui::DeviceFinding finding{link};
        KeLibs::Vendor vendor;
        if (!device.vendor.isEmpty())
            vendor = {KeLibs::Vendor::Kind::Registered, device.vendor};
        finding.facts = KeServices::Models::DeviceFacts{link, device.mac, vendor, std::nullopt};
        finding.lastSeen = device.lastSeen;
        findings_.push_back(std::move(finding));
        answers_.listedAbsent();
        absentRows_.insert(row);
        history_->holdAbsent(row, index);
        added = true;
    }
    if (!added)
        return;
    if (listViewDevices)
        listViewDevices->ItemsAppended();
    absentChanged();
}

// The row moves up among the answering ones, under the name it answers with.
void MainPage::absentAnswered(std::size_t row, const QString& name)
{
    answers_.answered(row);
    ui::DeviceFinding& finding = findings_[row];
    finding.lastSeen = 0;
    finding.facts.reset();
    KeServices::Models::DeviceModels& device = devicesList[row];
    const auto record = KeServices::Models::deviceRecord(device.IP, name);
    device.Name = record.Name;
    device.RealName = record.RealName;
    absentRows_.erase(row);
    shareAddress(device.IP, row);
    readFacts(row);
    history_->answered(row, QDateTime::currentMSecsSinceEpoch());
    checkConsole(row);
    rowChanged(row);
    absentChanged();
}

void MainPage::retire(std::size_t row)
{
    answers_.retire(row);
    absentRows_.erase(row);
    const auto place = std::pair{devicesList[row].IP, findings_[row].interfaceName};
    if (rowOfAnswer_.value(place, SIZE_MAX) == row)
        rowOfAnswer_.remove(place);
    rowChanged(row);
    absentChanged();
}

void MainPage::absentChanged()
{
    countChanged();
    if (!listViewDevices)
        return;
    if (!absentRows_.empty())
        listViewDevices->ItemsChanged(*absentRows_.begin(), *absentRows_.rbegin());
}

QString MainPage::SiteName() const
{
    if (!history_->currentSite())
        return {};
    if (!history_->siteDevices().siteName.isEmpty())
        return history_->siteDevices().siteName;
    return history_->currentSite()->subnet;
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
    std::vector<std::size_t> changed;
    for (std::size_t row = 0; row < findings_.size(); ++row) {
        if (std::exchange(findings_[row].newOnSite, false) || history_->knownOf(row))
            changed.push_back(row);
    }
    const auto absent = absentRows_; // a copy: retire takes each out
    history_->siteForgotten();
    newOnSite_ = 0;
    // Remembered rows go with what remembered them.
    for (const std::size_t row : absent)
        retire(row);
    for (const std::size_t row : changed)
        rowChanged(row);
    countChanged();
    if (selectedRow_)
        selectionChanged();
}

} // namespace korvane
