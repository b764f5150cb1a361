#include "ui/PageHistory.h"

#include "platform/Async.h"
#include "platform/Dispatcher.h"
#include "platform/Log.h"
#include "platform/WorkerPool.h"
#include "services/models/DeviceRecordRules.h"
#include "services/models/SiteFinder.h"
#include "ui/HistoryStateText.h"
#include "ui/devices/DeviceRows.h"

#include <algorithm>
#include <variant>
#include <utility>

namespace korvane::ui {

using platform::DispatchPriority;
using platform::HistoryState;
using platform::SiteKey;

namespace {

// The site, or nothing with the gateway that did not answer, if that is why.
std::pair<std::optional<SiteKey>, QString> siteOrSilence(const KeServices::Models::SiteOutcome& outcome)
{
    if (const auto* site = std::get_if<SiteKey>(&outcome))
        return {*site, {}};
    if (const auto* silent = std::get_if<KeServices::Models::SilentGateway>(&outcome))
        return {std::nullopt, silent->address};
    return {};
}

} // namespace

PageHistory::PageHistory(platform::Dispatcher& ui, DeviceRows& rows,
                         std::shared_ptr<const KeServices::Models::SiteFinder> sites, platform::WorkerPool* pool,
                         bool factsFirst)
    : ui_(ui), list_(rows), sites_(std::move(sites)), pool_(pool), factsFirst_(factsFirst)
{
}

PageHistory::~PageHistory() = default;

void PageHistory::SetHooks(Hooks hooks)
{
    hooks_ = std::move(hooks);
}

void PageHistory::attach(platform::DeviceHistory& history, platform::HistoryTime runStartedAt)
{
    history_ = &history;
    runStartedAt_ = runStartedAt;
    writes_ = true;
    reads_ = true;
    history.SetStateChanged(
        [this, ui = &ui_, page = lifetime_.watch()](const HistoryState& state) { relayState(*ui, page, state); });
    for (std::size_t row = 0; row < rows_.size(); ++row)
        flush(row);
    commit();
    readSite();
    if (!currentSite_)
        askHostSite();
}

void PageHistory::detach()
{
    if (history_)
        history_->SetStateChanged({});
    history_ = nullptr;
    writes_ = false;
    reads_ = false;
    lifetime_.renew();
    for (Link& link : links_)
        link.asking = false;
    askingHostSite_ = false;
    adoptHostSite_ = false;
    hostSiteDevices_.reset();
}

// Each outcome is said once; discovery goes on whatever it is.
void PageHistory::stateChanged(const HistoryState& state)
{
    writes_ = history_ && state.writes();
    reads_ = history_ && state.reads();
    if (std::exchange(toldState_, state.kind) == state.kind)
        return;
    if (!state.detail.isEmpty())
        qCWarning(lcHistory, "history %s: %s", state.writes() ? "in use" : state.reads() ? "read only" : "off",
                  qUtf8Printable(state.detail));
    if (const QString text = historyStateText(state); !text.isEmpty() && hooks_.told)
        hooks_.told(text);
}

// The row too when its device has a note, which its tooltip shows: a flood
// of devices without one costs the list nothing.
void PageHistory::memoryChanged(std::size_t row)
{
    const platform::KnownDevice* known = knownOf(row);
    if (known && !known->note.isEmpty())
        list_.changed(row);
    else
        list_.panelChanged(row);
}

QString PageHistory::siteName() const
{
    if (!currentSite_)
        return {};
    return siteDevices_.siteName.isEmpty() ? currentSite_->subnet : siteDevices_.siteName;
}

std::vector<std::size_t> PageHistory::rememberedRows() const
{
    std::vector<std::size_t> remembered;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].known >= 0)
            remembered.push_back(row);
    }
    return remembered;
}

PageHistory::Row& PageHistory::rowAt(std::size_t row)
{
    if (row >= rows_.size())
        rows_.resize(row + 1);
    return rows_[row];
}

void PageHistory::answered(std::size_t row, platform::HistoryTime at)
{
    Row& state = rowAt(row);
    state.seenAt = at;
    state.due = true;
    flush(row);
    commit();
    match(row);
}

void PageHistory::factsRead(std::size_t row)
{
    flush(row);
    match(row);
}

void PageHistory::commit()
{
    if (!pending_.empty() && history_ && writes_) {
        if (pending_.size() == 1)
            history_->record(std::move(pending_.front()));
        else
            history_->record(std::move(pending_));
    }
    pending_.clear();
    // After the sightings, so that the answer holds them.
    if (std::exchange(readAfterCommit_, false))
        readSite();
}

void PageHistory::flush(std::size_t row)
{
    Row& state = rowAt(row);
    if (!state.due || !history_ || !writes_ || !sites_ || !pool_)
        return;
    const DeviceFinding& finding = list_.finding(row);
    // The MAC address is the key: an answer recorded without it would be a
    // second device once the neighbour table knows it.
    if (finding.readingFacts || (factsFirst_ && !finding.facts))
        return;
    Link& link = links_[finding.interfaceName];
    if (!link.site) {
        link.waiting.push_back(row);
        askSite(finding.interfaceName);
        return;
    }
    const auto& device = list_.device(row);
    platform::DeviceSighting sighting{*link.site,
                                      finding.facts ? finding.facts->mac : std::nullopt,
                                      device.IP,
                                      finding.interfaceName,
                                      device.Name,
                                      device.RealName,
                                      KeServices::Models::modelCode(device.RealName).value_or(QString()),
                                      finding.facts ? finding.facts->vendor.organisation : QString(),
                                      state.seenAt,
                                      runStartedAt_};
    state.due = false;
    pending_.push_back(std::move(sighting));
    if (!currentSite_) {
        currentSite_ = link.site;
        readAfterCommit_ = true;
    }
}

platform::Task PageHistory::askSite(QString linkName)
{
    Link& link = links_[linkName];
    if (link.asking)
        co_return;
    link.asking = true;
    auto trip = platform::onPool(*pool_, ui_, lifetime_.watch(),
                                 [sites = sites_, linkName] { return siteOrSilence(sites->siteOf(linkName)); });
    const auto [site, silent] = co_await trip;
    siteFound(linkName, site, silent);
}

void PageHistory::siteFound(const QString& linkName, std::optional<SiteKey> site, const QString& silentGateway)
{
    Link& link = links_[linkName];
    link.asking = false;
    gatewayAnswered(site, silentGateway);
    if (!site) {
        qCDebug(lcHistory, "no site for %s yet: its answers wait for the next search", qUtf8Printable(linkName));
        return;
    }
    link.site = std::move(site);
    const std::vector<std::size_t> waiting = std::exchange(link.waiting, {});
    for (const std::size_t row : waiting)
        flush(row);
    if (noteOtherSite(links_[linkName])) // flush may have grown the table
        readAfterCommit_ = true;
    commit();
}

// As a link's site is known and before each read: no cost per answer.
bool PageHistory::noteOtherSite(Link& link)
{
    if (!currentSite_ || !link.site || *link.site == *currentSite_ || link.otherSite >= 0)
        return false;
    for (std::size_t index = 0; index < otherSites_.size(); ++index) {
        if (otherSites_[index].site == *link.site)
            link.otherSite = static_cast<int>(index);
    }
    if (link.otherSite < 0) {
        link.otherSite = static_cast<int>(otherSites_.size());
        otherSites_.push_back({*link.site});
    }
    return true;
}

void PageHistory::searchStarted()
{
    searchOver_ = false;
    toldSilentGateway_ = false;
    if (!history_ || !sites_ || !pool_)
        return;
    // The host may be on another network than at the last search.
    if (!currentSite_)
        askHostSite();
    for (auto each = links_.begin(); each != links_.end(); ++each) {
        if (!each->site && !each->waiting.empty())
            askSite(each.key());
    }
}

void PageHistory::searchEnded()
{
    searchOver_ = true;
    tellSilentGateway();
    // Nobody answered yet: the site's devices may all be switched off, which
    // is when the list of those that are away matters most.
    if (!currentSite_) {
        if (hostSiteDevices_)
            adoptHostSite(*std::exchange(hostSiteDevices_, std::nullopt));
        else {
            adoptHostSite_ = true;
            askHostSite();
        }
    }
    readSite();
}

platform::Task PageHistory::askHostSite()
{
    if (!history_ || !reads_ || !sites_ || !pool_ || askingHostSite_)
        co_return;
    askingHostSite_ = true;
    auto trip = platform::onPool(*pool_, ui_, lifetime_.watch(),
                                 [sites = sites_] { return siteOrSilence(sites->siteOfHost()); });
    const auto [site, silent] = co_await trip;
    hostSiteFound(site, silent);
}

platform::Task PageHistory::hostSiteFound(std::optional<SiteKey> site, QString silentGateway)
{
    askingHostSite_ = false;
    // An answer recorded meanwhile named the site.
    if (currentSite_ || !history_ || !reads_)
        co_return;
    gatewayAnswered(site, silentGateway);
    if (site != hostSite_)
        hostSiteDevices_.reset();
    hostSite_ = site;
    if (!site) {
        adoptHostSite_ = false;
        qCDebug(lcHistory, "no site for the host's links yet: no device of it is listed as away");
        co_return;
    }
    auto read = devicesOf(*site);
    hostSiteRead(*site, co_await read);
}

// A site found takes back what a silent gateway made the page say.
void PageHistory::gatewayAnswered(const std::optional<SiteKey>& site, const QString& silentGateway)
{
    if (site) {
        silentGateway_.clear();
        return;
    }
    if (silentGateway.isEmpty())
        return;
    qCInfo(lcHistory, "the default gateway %s did not answer: nothing of this search is recorded until it does",
           qUtf8Printable(silentGateway));
    silentGateway_ = silentGateway;
    tellSilentGateway();
}

// Not before the search's end, whose count would hide it at once.
platform::Task PageHistory::tellSilentGateway()
{
    if (silentGateway_.isEmpty() || !searchOver_ || std::exchange(toldSilentGateway_, true))
        co_return;
    // After the status line has told the search's end, not inside it.
    platform::ResumeIfAlive<QString> later(ui_, lifetime_.watch(),
                                           [gateway = silentGateway_](auto done) { done(gateway); });
    const QString gateway = co_await later;
    if (hooks_.gatewaySilent)
        hooks_.gatewaySilent(gateway);
}

void PageHistory::hostSiteRead(const SiteKey& site, platform::SiteDevices devices)
{
    if (currentSite_ || hostSite_ != site)
        return;
    if (std::exchange(adoptHostSite_, false))
        adoptHostSite(std::move(devices));
    else
        hostSiteDevices_ = std::move(devices);
}

void PageHistory::adoptHostSite(platform::SiteDevices devices)
{
    currentSite_ = std::exchange(hostSite_, std::nullopt);
    siteDevicesRead(std::move(devices));
}

platform::Task PageHistory::readSite()
{
    if (!history_ || !reads_ || !currentSite_)
        co_return;
    for (Link& link : links_)
        noteOtherSite(link);
    for (std::size_t index = 0; index < otherSites_.size(); ++index)
        readOtherSite(index);
    auto read = devicesOf(*currentSite_);
    siteDevicesRead(co_await read);
}

platform::Task PageHistory::readOtherSite(std::size_t index)
{
    auto read = devicesOf(otherSites_[index].site);
    otherSiteRead(index, co_await read);
}

platform::ResumeIfAlive<platform::SiteDevices> PageHistory::devicesOf(const SiteKey& site)
{
    return {ui_, lifetime_.watch(),
            [history = history_, site, since = runStartedAt_](platform::ResumeIfAlive<platform::SiteDevices>::Done done) {
                history->devicesOf(site, since, std::move(done));
            }};
}

// From the history's thread; the state goes on on the UI thread.
platform::Task PageHistory::relayState(platform::Dispatcher& ui, platform::Lifetime::Watch page, HistoryState state)
{
    platform::ResumeIfAlive<HistoryState> hop(ui, std::move(page), [state](auto done) { done(state); });
    stateChanged(co_await hop);
}

void PageHistory::siteDevicesRead(platform::SiteDevices devices)
{
    siteDevices_ = std::move(devices);
    siteWasRead_ = true;
    records_.read(siteDevices_.devices);
    for (std::size_t row = 0; row < rows_.size(); ++row)
        match(row);
    if (hooks_.siteRead)
        hooks_.siteRead();
}

void PageHistory::otherSiteRead(std::size_t index, const platform::SiteDevices& devices)
{
    OtherSite& site = otherSites_[index];
    site.read = true;
    site.devices = devices.devices;
    site.records.read(site.devices);
    for (std::size_t row = 0; row < rows_.size(); ++row)
        match(row);
}

std::vector<std::size_t> PageHistory::unheldAbsentDevices() const
{
    std::vector<bool> held(siteDevices_.devices.size(), false);
    for (const Row& row : rows_) {
        if (row.known >= 0)
            held[static_cast<std::size_t>(row.known)] = true;
    }
    std::vector<std::size_t> unheld;
    for (std::size_t index = 0; index < siteDevices_.devices.size(); ++index) {
        if (!held[index] && !siteDevices_.devices[index].answered)
            unheld.push_back(index);
    }
    return unheld;
}

void PageHistory::listAbsent()
{
    const std::vector<std::size_t> unheld = unheldAbsentDevices();
    std::vector<const platform::KnownDevice*> devices;
    devices.reserve(unheld.size());
    for (const std::size_t index : unheld)
        devices.push_back(&siteDevices_.devices[index]);
    // Known before the rows are shown, which show its note.
    const std::size_t first = list_.size();
    const std::size_t fits = std::min(devices.size(), DeviceRows::MaxRows - std::min(DeviceRows::MaxRows, first));
    for (std::size_t each = 0; each < fits; ++each)
        rowAt(first + each).known = static_cast<int>(unheld[each]);
    list_.listAbsent(devices);
}

bool PageHistory::onCurrentSite(std::size_t row) const
{
    const auto link = links_.constFind(list_.finding(row).interfaceName);
    return link != links_.cend() && link->site && link->site == currentSite_;
}

// Which device of the site the row is, once its facts say so.
void PageHistory::match(std::size_t row)
{
    if (row >= rows_.size())
        return;
    Row& state = rows_[row];
    if (list_.retired(row))
        return;
    const bool absent = list_.absent(row);
    // The rows of another site are only marked new there: its absent devices
    // are not listed, those of the current site are what the user came for.
    if (!absent && !onCurrentSite(row)) {
        matchOnItsSite(row);
        return;
    }
    if (!siteWasRead_)
        return;
    const DeviceFinding& finding = list_.finding(row);
    if (finding.readingFacts || (factsFirst_ && !finding.facts))
        return;
    const auto& mac = finding.facts ? finding.facts->mac : std::nullopt;
    const QString& ip = list_.device(row).IP;
    const auto record = records_.match(mac, ip, finding.interfaceName, runStartedAt_);
    const int known = record ? static_cast<int>(*record) : -1;
    if (absent) {
        if (state.known != known) {
            state.known = known;
            memoryChanged(row);
        }
        return;
    }
    // One row per device: the absent row of a device that answers in another goes.
    if (record) {
        const platform::KnownDevice& device = siteDevices_.devices[*record];
        if (const auto gone = list_.absentRowAt(device.address, device.interfaceName); gone && *gone != row) {
            rows_[*gone].known = -1;
            list_.retire(*gone);
        }
    }
    const bool fresh = known < 0 || siteDevices_.devices[static_cast<std::size_t>(known)].newThisRun;
    const bool changed = state.known != known || list_.newJudged(row) != fresh;
    state.known = known;
    if (fresh && list_.markNew(row))
        return;
    if (changed)
        memoryChanged(row);
}

void PageHistory::matchOnItsSite(std::size_t row)
{
    const DeviceFinding& finding = list_.finding(row);
    if (list_.newJudged(row) || finding.readingFacts || (factsFirst_ && !finding.facts))
        return;
    const auto link = links_.constFind(finding.interfaceName);
    if (link == links_.cend() || link->otherSite < 0)
        return;
    const OtherSite& site = otherSites_[static_cast<std::size_t>(link->otherSite)];
    if (!site.read)
        return;
    const auto& mac = finding.facts ? finding.facts->mac : std::nullopt;
    const auto record = site.records.match(mac, list_.device(row).IP, finding.interfaceName, runStartedAt_);
    if (!record || site.devices[*record].newThisRun)
        list_.markNew(row);
}

const platform::KnownDevice* PageHistory::knownOf(std::size_t row) const
{
    if (row >= rows_.size() || rows_[row].known < 0)
        return nullptr;
    return &siteDevices_.devices[static_cast<std::size_t>(rows_[row].known)];
}

bool PageHistory::setNote(std::size_t row, const QString& note)
{
    if (row >= rows_.size() || rows_[row].known < 0 || !history_)
        return false;
    platform::KnownDevice& device = siteDevices_.devices[static_cast<std::size_t>(rows_[row].known)];
    device.note = note;
    history_->setNote(device.id, note);
    return true;
}

void PageHistory::nameSite(const QString& name)
{
    if (!history_ || !currentSite_)
        return;
    siteDevices_.siteName = name;
    history_->nameSite(*currentSite_, name);
}

void PageHistory::siteForgotten()
{
    siteDevices_ = {};
    siteWasRead_ = false;
    records_.clear();
    for (Row& row : rows_)
        row.known = -1;
}

} // namespace korvane::ui
