#pragma once

#include "platform/DevicePanel.h"

#include <QStringList>

namespace KeServices::Models {
class DeviceModels;
}

namespace korvane::ui {

struct DeviceFinding;

// The panel of one listed device, in the window's words.
platform::DevicePanel devicePanel(const KeServices::Models::DeviceModels& device, const DeviceFinding& finding);

// The row's marks after its address: new on the site, the console answer, a
// foreign subnet, a shared address. Each also ends the row's description for a screen reader.
QStringList rowMarks(const DeviceFinding& finding);

// «Địa chỉ trùng trên eth1 và eth2»
QString sharedAddressMark(const QStringList& links);

} // namespace korvane::ui
