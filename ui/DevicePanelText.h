#pragma once

#include "platform/DevicePanel.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace KeServices::Models {
class DeviceModels;
}

namespace korvane::platform {
struct KnownDevice;
}

namespace korvane::ui {

struct DeviceFinding;

// The panel of one listed device, in the window's words.
platform::DevicePanel devicePanel(const KeServices::Models::DeviceModels& device, const DeviceFinding& finding);

// The row's marks after its address: new on the site, the console answer, a
// foreign subnet, a shared address. Each also ends the row's description for a screen reader.
QStringList rowMarks(const DeviceFinding& finding);

// «Không thấy lần này (3)»: the heading of the rows that did not answer in this run.
QString absentHeading(std::size_t count);
// «lần cuối: 24/12/2026 18:05», in local time.
QString lastSeenMark(std::int64_t lastSeenMs);
// Why an absent row's console cannot be opened.
QString absentConsoleReason();

// «Địa chỉ trước: …», «Tên trước: …» and «Tên thiết bị trước: …» (the
// device's own name, when it is not the one listed), one a line, for what changed at or
// after `since` (this run's start): empty when nothing did or nothing is known.
// A value one of the device's rows holds in this run is none it had before: a
// device answering at several addresses has moved from none of them.
QString earlierValuesText(const korvane::platform::KnownDevice* device, std::int64_t since,
                          const std::function<bool(const QString& value)>& heldInThisRun);

// «Địa chỉ trùng trên eth1 và eth2»
QString sharedAddressMark(const QStringList& links);

} // namespace korvane::ui
