#include "ui/devices/SiteRecords.h"

#include "platform/DeviceMatch.h"

#include <algorithm>

namespace korvane::ui {

namespace {

QString placeKey(const QString& address, const QString& link)
{
    return address + QLatin1Char('\n') + link;
}

} // namespace

void SiteRecords::read(const std::vector<platform::KnownDevice>& devices)
{
    clear();
    devices_ = &devices;
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const platform::KnownDevice& device = devices[index];
        if (device.mac) {
            const auto found = byMac_.find(device.mac->value());
            if (found == byMac_.end())
                byMac_.insert(device.mac->value(), {index, std::nullopt});
            else if (!found->second)
                found->second = index;
            byMacAndAddress_.insert({device.mac->value(), device.address}, index);
        }
        byPlace_.insert(placeKey(device.address, device.interfaceName), index);
    }
}

void SiteRecords::clear()
{
    devices_ = nullptr;
    byMac_.clear();
    byMacAndAddress_.clear();
    byPlace_.clear();
}

std::optional<std::size_t> SiteRecords::match(const std::optional<platform::MacAddress>& mac, const QString& address,
                                              const QString& link, platform::HistoryTime runStartedAt) const
{
    // Those at its place, its MAC's at its address and two of its MAC's
    // others are all the rule looks at.
    const QList<std::size_t> atPlace = byPlace_.values(placeKey(address, link));
    std::vector<std::size_t> indexes(atPlace.begin(), atPlace.end());
    const auto add = [&](std::size_t index) {
        if (std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            indexes.push_back(index);
    };
    if (mac) {
        for (const std::size_t index : byMacAndAddress_.values({mac->value(), address}))
            add(index);
        const auto ofMac = byMac_.constFind(mac->value());
        if (ofMac != byMac_.cend()) {
            add(ofMac->first);
            if (ofMac->second)
                add(*ofMac->second);
        }
    }
    if (indexes.empty() || !devices_)
        return std::nullopt;
    std::sort(indexes.begin(), indexes.end());
    std::vector<platform::KnownDevice> candidates;
    candidates.reserve(indexes.size());
    for (const std::size_t index : indexes)
        candidates.push_back((*devices_)[index]);
    platform::DeviceSighting sighting;
    sighting.mac = mac;
    sighting.address = address;
    sighting.interfaceName = link;
    sighting.runStartedAt = runStartedAt;
    const platform::DeviceMatch found = platform::matchDevice(sighting, candidates);
    if (found.kind == platform::DeviceMatch::Kind::New)
        return std::nullopt;
    return indexes[found.index];
}

} // namespace korvane::ui
