#include "ui/DeviceListSource.h"

#include "services/models/DeviceModels.h"
#include "services/models/DeviceRecordRules.h"
#include "ui/DeviceAnswers.h"
#include "ui/DeviceFinding.h"
#include "ui/DevicePanelText.h"
#include "ui/PageHistory.h"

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
    const DeviceFinding* finding = index < findings_.size() ? &findings_[index] : nullptr;
    platform::ListItem item{displayName(device),
                            device.IP,
                            device.RealName,
                            answers_.stale(index),
                            finding ? rowMarks(*finding) : QStringList(),
                            KeServices::Models::modelCode(device.RealName).value_or(QString()),
                            finding ? finding->interfaceName : QString()};
    if (const platform::KnownDevice* known = history_ ? history_->knownOf(index) : nullptr)
        item.Note = known->note;
    item.Absent = answers_.absent(index);
    if (item.Absent)
        item.Section = absentHeading(answers_.absentCount());
    item.Hidden = answers_.retired(index);
    return item;
}

bool DeviceListSource::Sectioned() const
{
    return answers_.everAbsent();
}

QString DeviceListSource::displayName(const KeServices::Models::DeviceModels& device)
{
    return device.Name.isEmpty() ? device.RealName : device.Name;
}

} // namespace korvane::ui
