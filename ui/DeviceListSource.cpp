#include "ui/DeviceListSource.h"

#include "services/models/DeviceModels.h"
#include "ui/DeviceAnswers.h"
#include "ui/DeviceFinding.h"
#include "ui/DevicePanelText.h"

namespace korvane::ui {

DeviceListSource::DeviceListSource(const std::deque<KeServices::Models::DeviceModels>& devices,
                                   const DeviceAnswers& answers, const std::deque<DeviceFinding>& findings)
    : devices_(devices), answers_(answers), findings_(findings)
{
}

std::size_t DeviceListSource::Count() const
{
    return devices_.size();
}

platform::ListItem DeviceListSource::ItemAt(std::size_t index) const
{
    const auto& device = devices_.at(index);
    const QStringList marks = index < findings_.size() ? rowMarks(findings_[index]) : QStringList();
    return {displayName(device), device.IP, device.RealName, answers_.stale(index), marks};
}

QString DeviceListSource::displayName(const KeServices::Models::DeviceModels& device)
{
    return device.Name.isEmpty() ? device.RealName : device.Name;
}

} // namespace korvane::ui
