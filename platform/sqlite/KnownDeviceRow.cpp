#include "platform/sqlite/KnownDeviceRow.h"

#include "platform/sqlite/SqliteStatement.h"

namespace korvane::platform::sqlite {

KnownDevice knownDeviceRow(const SqliteStatement& row)
{
    KnownDevice device;
    device.id = row.integer(0);
    if (!row.isNull(1))
        device.mac = MacAddress::fromValue(std::uint64_t(row.integer(1)));
    device.address = row.text(2);
    device.interfaceName = row.text(3);
    device.shownName = row.text(4);
    device.deviceName = row.text(5);
    device.model = row.text(6);
    device.vendor = row.text(7);
    device.firstSeen = row.integer(8);
    device.lastSeen = row.integer(9);
    device.note = row.text(10);
    return device;
}

} // namespace korvane::platform::sqlite
