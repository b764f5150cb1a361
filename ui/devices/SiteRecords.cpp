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
        if (device.mac)
            byMac_.insert(device.mac->value(), index);
        byPlace_.insert(placeKey(device.address, device.interfaceName), index);
    }
}

void SiteRecords::clear()
{
    devices_ = nullptr;
    byMac_.clear();
    byPlace_.clear();
}

std::optional<std::size_t> SiteRecords::match(const std::optional<platform::MacAddress>& mac, const QString& address,
                                              const QString& link, platform::HistoryTime runStartedAt) const
{
    // Those of its MAC and those at its place are all the rule looks at.
    const QList<std::size_t> atPlace = byPlace_.values(placeKey(address, link));
    std::vector<std::size_t> indexes(atPlace.begin(), atPlace.end());
    if (mac) {
        for (const std::size_t index : byMac_.values(mac->value())) {
            if (std::find(indexes.begin(), indexes.end(), index) == indexes.end())
                indexes.push_back(index);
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
