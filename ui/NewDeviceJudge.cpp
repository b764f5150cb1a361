#include "ui/NewDeviceJudge.h"

#include "ui/DeviceListSource.h"
#include "ui/NewDeviceNotices.h"
#include "ui/PageHistory.h"

namespace korvane::ui {

NewDeviceJudge::NewDeviceJudge(const PageHistory& history, bool historyKept, NewDeviceNotices& notices)
    : history_(history)
    , historyKept_(historyKept)
    , notices_(notices)
{
}

void NewDeviceJudge::deviceAdded(const KeServices::Models::DeviceModels& device)
{
    // A history not yet open tells once it is; one that cannot read never will.
    if (!historyKept_ || (history_.history() && !history_.reads()))
        notices_.newDeviceAppeared(device.IP, DeviceListSource::displayName(device));
}

void NewDeviceJudge::newOnSite(const KeServices::Models::DeviceModels& device)
{
    notices_.newDeviceAppeared(device.IP, DeviceListSource::displayName(device));
}

} // namespace korvane::ui
