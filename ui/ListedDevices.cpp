#include "ui/ListedDevices.h"

#include "platform/DeviceHistory.h"
#include "services/models/DeviceRecordRules.h"
#include "ui/DeviceListSource.h"
#include "ui/PageHistory.h"
#include "ui/devices/DeviceRows.h"

namespace korvane::ui {

std::vector<scan::ScannedDevice> listedDevices(const DeviceRows& rows, const PageHistory& history)
{
    std::vector<scan::ScannedDevice> devices;
    devices.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!rows.listed(row))
            continue;
        const auto& device = rows.device(row);
        const auto& finding = rows.finding(row);
        scan::ScannedDevice shown;
        shown.address = device.IP;
        shown.name = DeviceListSource::displayName(device);
        shown.realName = device.RealName;
        shown.model = KeServices::Models::modelCode(device.RealName);
        shown.interface = finding.interfaceName;
        if (finding.facts)
            scan::addFacts(shown, *finding.facts);
        if (history.history()) {
            const platform::KnownDevice* known = history.knownOf(row);
            shown.history = known ? scan::RememberedDevice{true, known->newThisRun, known->firstSeen, known->lastSeen,
                                                           known->note}
                                  : scan::RememberedDevice{};
        }
        devices.push_back(std::move(shown));
    }
    return devices;
}

} // namespace korvane::ui
