#include "ui/devices/DeviceRows.h"

#include "ui/DevicePanelText.h"

#include <QCollator>

#include <algorithm>

namespace korvane::ui {

using KeServices::Models::deviceRecord;

DeviceRows::DeviceRows(std::deque<KeServices::Models::DeviceModels>& devices) : devices_(devices)
{
}

DeviceRows::Placed DeviceRows::answer(const QString& ip, const QString& name, const QString& link)
{
    if (const auto listed = rowOfAnswer_.constFind({ip, link}); listed != rowOfAnswer_.cend()) {
        const std::size_t row = *listed;
        if (answers_.retired(row))
            return {Placed::Kind::Ignored, row};
        if (answers_.absent(row)) {
            returned(row, name);
            return {Placed::Kind::Returned, row};
        }
        bool marked = answers_.answered(row);
        if (marked)
            countChanged();
        if (renamed(row, name) || marked)
            changed(row);
        return {Placed::Kind::Again, row};
    }
    if (devices_.size() >= MaxRows)
        return {Placed::Kind::Full, 0};
    added(ip, name, link);
    return {Placed::Kind::Added, devices_.size() - 1};
}

void DeviceRows::added(const QString& ip, const QString& name, const QString& link)
{
    const std::size_t row = devices_.size();
    const QString& shared = *linkNames_.insert(link);
    devices_.push_back(deviceRecord(ip, name));
    rowOfAnswer_.insert({devices_.back().IP, shared}, row);
    findings_.push_back({shared});
    answers_.listed();
    countChanged();
    shareAddress(devices_.back().IP, row);
}

// The row moves up among the answering ones, under the name it answers with.
void DeviceRows::returned(std::size_t row, const QString& name)
{
    forgetAbsent(row);
    answers_.answered(row);
    DeviceFinding& finding = findings_[row];
    finding.lastSeen = 0;
    finding.facts.reset();
    KeServices::Models::DeviceModels& device = devices_[row];
    const auto record = deviceRecord(device.IP, name);
    device.Name = record.Name;
    device.RealName = record.RealName;
    shareAddress(device.IP, row);
    changed(row);
    absentChanged();
}

// An address handed to another device must not open it under the old name.
bool DeviceRows::renamed(std::size_t row, const QString& name)
{
    KeServices::Models::DeviceModels& device = devices_[row];
    const auto record = deviceRecord(device.IP, name);
    if (record.Name == device.Name && record.RealName == device.RealName)
        return false;
    findings_[row].previousName = DeviceListSource::displayName(device);
    device.Name = record.Name;
    device.RealName = record.RealName;
    return true;
}

// One address on several links is a row on each; every one of them says so.
void DeviceRows::shareAddress(const QString& ip, std::size_t row)
{
    std::vector<std::size_t>& rows = rowsOfAddress_[ip];
    rows.push_back(row);
    if (rows.size() < 2)
        return;
    auto shared = findings_[rows.front()].shared;
    if (!shared)
        shared = std::make_shared<SharedAddress>();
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
            changed(each);
    }
    if (hooks_.addressShared)
        hooks_.addressShared(ip);
}

std::size_t DeviceRows::listAbsent(const std::vector<const platform::KnownDevice*>& devices)
{
    const std::size_t listed = std::min(devices.size(), MaxRows - std::min(MaxRows, devices_.size()));
    if (listed == 0)
        return 0;
    for (std::size_t index = 0; index < listed; ++index)
        listAbsent(*devices[index]);
    if (view_)
        view_->ItemsAppended();
    absentChanged();
    return listed;
}

void DeviceRows::listAbsent(const platform::KnownDevice& device)
{
    const std::size_t row = devices_.size();
    const QString& link = *linkNames_.insert(device.interfaceName);
    devices_.emplace_back(device.shownName, device.deviceName, device.address, QString());
    // An answer from the same place is this device coming back.
    if (!rowOfAnswer_.contains({device.address, link}))
        rowOfAnswer_.insert({device.address, link}, row);
    DeviceFinding finding{link};
    // The history keeps a maker's name only: a random address is known by its bit, as when it answered.
    KeLibs::Vendor vendor;
    if (!device.vendor.isEmpty())
        vendor = {KeLibs::Vendor::Kind::Registered, device.vendor};
    else if (device.mac && device.mac->locallyAdministered())
        vendor = {KeLibs::Vendor::Kind::LocallyAdministered, {}};
    finding.facts = KeServices::Models::DeviceFacts{link, device.mac, vendor, std::nullopt};
    finding.lastSeen = device.lastSeen;
    findings_.push_back(std::move(finding));
    answers_.listedAbsent();
    absentAt_.insert({device.address, link}, row);
    absentSpan_ = absentSpan_ ? std::pair{absentSpan_->first, row} : std::pair{row, row};
}

void DeviceRows::retire(std::size_t row)
{
    if (!answers_.absent(row))
        return;
    forgetAbsent(row);
    answers_.retire(row);
    const auto place = std::pair{devices_[row].IP, findings_[row].interfaceName};
    if (rowOfAnswer_.value(place, SIZE_MAX) == row)
        rowOfAnswer_.remove(place);
    changed(row);
    absentChanged();
}

void DeviceRows::forgetAbsent(std::size_t row)
{
    const auto place = std::pair{devices_[row].IP, findings_[row].interfaceName};
    if (absentAt_.value(place, SIZE_MAX) == row)
        absentAt_.remove(place);
}

std::optional<std::size_t> DeviceRows::absentRowAt(const QString& ip, const QString& link) const
{
    const std::size_t row = absentAt_.value({ip, link}, SIZE_MAX);
    if (row == SIZE_MAX)
        return std::nullopt;
    return row;
}

bool DeviceRows::markNew(std::size_t row)
{
    if (newJudged(row))
        return false;
    findings_[row].newOnSite = true;
    ++newOnSite_;
    countChanged();
    changed(row);
    if (hooks_.newOnSite)
        hooks_.newOnSite(row);
    return true;
}

std::vector<std::size_t> DeviceRows::forgetSite()
{
    std::vector<std::size_t> cleared;
    for (std::size_t row = 0; row < findings_.size(); ++row) {
        if (std::exchange(findings_[row].newOnSite, false))
            cleared.push_back(row);
    }
    newOnSite_ = 0;
    judgedBelow_ = findings_.size();
    // Remembered rows go with what remembered them.
    if (absentSpan_) {
        for (std::size_t row = absentSpan_->first; row <= absentSpan_->second; ++row)
            retire(row);
    }
    countChanged();
    return cleared;
}

const std::vector<std::size_t>& DeviceRows::rowsOf(const QString& ip) const
{
    static const std::vector<std::size_t> none;
    const auto rows = rowsOfAddress_.constFind(ip);
    return rows == rowsOfAddress_.cend() ? none : *rows;
}

bool DeviceRows::heldInThisRun(const platform::MacAddress& mac, const QString& value) const
{
    for (std::size_t row = 0; row < devices_.size(); ++row) {
        const auto& facts = findings_[row].facts;
        if (facts && facts->mac == mac && !answers_.absent(row)
            && (devices_[row].IP == value || devices_[row].RealName == value))
            return true;
    }
    return false;
}

platform::DevicePanel DeviceRows::panelOf(std::size_t row, const platform::KnownDevice* known,
                                          platform::HistoryTime runStartedAt) const
{
    const DeviceFinding& finding = findings_[row];
    auto panel = devicePanel(devices_[row], finding);
    const auto& mac = finding.facts ? finding.facts->mac : std::nullopt;
    // Read only when the history tells of a change in this run: it walks the rows.
    const auto held = [this, &mac](const QString& value) { return mac && heldInThisRun(*mac, value); };
    panel.earlier = earlierValuesText(known, runStartedAt, held);
    return panel;
}

DeviceRows::Counts DeviceRows::counts() const
{
    return {answers_.answeringCount(), answers_.staleCount(), newOnSite_, answers_.absentCount()};
}

void DeviceRows::changed(std::size_t row)
{
    if (view_)
        view_->ItemChanged(row);
    panelChanged(row);
}

void DeviceRows::panelChanged(std::size_t row)
{
    if (hooks_.panelChanged)
        hooks_.panelChanged(row);
}

void DeviceRows::absentChanged()
{
    countChanged();
    if (absentSpan_ && view_)
        view_->ItemsChanged(absentSpan_->first, absentSpan_->second);
}

void DeviceRows::countChanged()
{
    if (hooks_.countChanged)
        hooks_.countChanged();
}

} // namespace korvane::ui
