#pragma once

#include "services/models/DeviceModels.h"

namespace korvane::ui {

class NewDeviceNotices;
class PageHistory;

// Which of the page's devices the notices tell of as new: those the history
// has never seen on the site. Without a history that reads the site, a device
// new to this run is the best knowledge of one never seen there. UI thread only.
class NewDeviceJudge {
public:
    // `historyKept`: the user keeps a history, which the page has or will have.
    NewDeviceJudge(const PageHistory& history, bool historyKept, NewDeviceNotices& notices);

    // A row new to this run.
    void deviceAdded(const KeServices::Models::DeviceModels& device);
    // A row the history has never seen on the site.
    void newOnSite(const KeServices::Models::DeviceModels& device);

private:
    const PageHistory& history_;
    const bool historyKept_;
    NewDeviceNotices& notices_;
};

} // namespace korvane::ui
