#pragma once

#include "services/formats/ScannedDevice.h"

#include <vector>

namespace korvane::ui {

class DeviceRows;
class PageHistory;

// The rows the list shows, in its order, as an export writes them: what each
// device said and what the host found of it; with a history, what it holds
// of each row (the absent rows' notes among it), a device first seen in this
// run with this run's times.
std::vector<scan::ScannedDevice> listedDevices(const DeviceRows& rows, const PageHistory& history);

} // namespace korvane::ui
