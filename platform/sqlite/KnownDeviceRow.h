#pragma once

#include "platform/DeviceHistory.h"

namespace korvane::platform::sqlite {

class SqliteStatement;

// The columns every query of a whole device selects, in the order
// knownDeviceRow reads them.
inline constexpr char KNOWN_DEVICE_COLUMNS[] =
    "SELECT id, mac, address, interface, shown_name, device_name, model, vendor, first_seen, last_seen, note "
    "FROM device ";

// The device in the statement's current row.
KnownDevice knownDeviceRow(const SqliteStatement& row);

} // namespace korvane::platform::sqlite
