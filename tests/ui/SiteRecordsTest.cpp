#include "ui/devices/SiteRecords.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

using platform::KnownDevice;
using platform::MacAddress;

constexpr platform::HistoryTime RUN = 1000;

MacAddress mac(std::uint8_t last)
{
    return {{0x02, 0, 0, 0, 0, last}};
}

QString at(int host)
{
    return QStringLiteral("10.77.0.%1").arg(host);
}

// Remembered on eth1; silent ones were last seen before the run began.
KnownDevice record(std::int64_t id, std::optional<MacAddress> of, int host, bool silent = true)
{
    KnownDevice device;
    device.id = id;
    device.mac = of;
    device.address = at(host);
    device.interfaceName = QStringLiteral("eth1");
    device.lastSeen = silent ? RUN - 1 : RUN;
    return device;
}

KnownDevice onEth0(KnownDevice device)
{
    device.interfaceName = QStringLiteral("eth0");
    return device;
}

// Only two of a MAC's records and its record at the address are looked at,
// so these are the cases where fewer could decide otherwise than all.
TEST(SiteRecords, FindsTheRecordByTheRuleFromAFewOfTheMacsRecords)
{
    const struct {
        std::vector<KnownDevice> devices;
        std::optional<MacAddress> mac;
        int host;
        std::optional<std::size_t> found; // index into devices
        const char* reason;
    } cases[] = {
        {{record(1, mac(1), 1)}, mac(1), 9, 0, "a MAC known at one silent address has moved"},
        {{record(1, mac(1), 1), record(2, mac(1), 2)}, mac(1), 9, std::nullopt,
         "a MAC known at two silent addresses is a new device at a third"},
        {{record(1, mac(1), 1), record(2, mac(1), 2, false)}, mac(1), 9, std::nullopt,
         "one of its two addresses answering this run changes nothing"},
        {{record(1, mac(1), 1), record(2, mac(1), 2), record(3, mac(1), 3), onEth0(record(4, mac(1), 4))}, mac(1), 4, 3,
         "an alias past the first two is its own record, on any link"},
        {{record(1, mac(1), 1), record(2, mac(1), 2), record(3, std::nullopt, 9)}, mac(1), 9, 2,
         "a record without a MAC at the place takes the MAC before any of its aliases"},
        {{record(1, mac(1), 1), record(2, mac(2), 9)}, std::nullopt, 9, 1, "without a MAC, the record at the place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        SiteRecords records;
        records.read(c.devices);
        EXPECT_EQ(records.match(c.mac, at(c.host), QStringLiteral("eth1"), RUN), c.found);
    }
}

} // namespace
} // namespace korvane::ui
