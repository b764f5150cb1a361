#include "platform/sqlite/HistorySchema.h"

#include "platform/sqlite/SqliteConnection.h"

#include <QByteArray>

namespace korvane::platform::sqlite {

namespace {

// MAC addresses are the 48 bits as one integer, first octet highest; a site
// without a default gateway has gateway_mac -1. Times are milliseconds since
// 1970 UTC. A device with a MAC address is one device wherever it is seen;
// one without is its address and interface on its site. An earlier name
// (kind 1) is the name the list showed: the shown name, else the device name.
constexpr const char* VERSION_1 = R"sql(
CREATE TABLE site (
    id INTEGER PRIMARY KEY,
    subnet TEXT NOT NULL,
    gateway_mac INTEGER NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    last_seen INTEGER NOT NULL,
    UNIQUE (subnet, gateway_mac)
);
CREATE INDEX site_by_age ON site (last_seen);
CREATE TABLE device (
    id INTEGER PRIMARY KEY,
    site_id INTEGER NOT NULL REFERENCES site (id) ON DELETE CASCADE,
    mac INTEGER,
    address TEXT NOT NULL,
    interface TEXT NOT NULL,
    shown_name TEXT NOT NULL,
    device_name TEXT NOT NULL,
    model TEXT NOT NULL,
    vendor TEXT NOT NULL,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX device_by_mac ON device (mac) WHERE mac IS NOT NULL;
CREATE INDEX device_by_place ON device (site_id, address, interface);
CREATE INDEX device_by_age ON device (site_id, last_seen);
CREATE TABLE earlier_value (
    device_id INTEGER NOT NULL REFERENCES device (id) ON DELETE CASCADE,
    kind INTEGER NOT NULL, -- 0 an address, 1 a device name
    value TEXT NOT NULL,
    changed_at INTEGER NOT NULL
);
CREATE INDEX earlier_by_device ON earlier_value (device_id, kind, changed_at);
)sql";

// A device is its site's: the same MAC address on two sites is two devices,
// and one MAC answering at several addresses of a site is a device at each.
// An earlier value of kind 2 is the device's own name. The application id
// tells a file of ours from any other database.
constexpr const char* VERSION_2 = R"sql(
DROP INDEX device_by_mac;
CREATE UNIQUE INDEX device_by_site_mac ON device (site_id, mac, address) WHERE mac IS NOT NULL;
PRAGMA application_id = 1263947365;
)sql";

constexpr const char* MIGRATIONS[] = {VERSION_1, VERSION_2};
static_assert(std::size(MIGRATIONS) == HISTORY_SCHEMA_VERSION);

} // namespace

std::span<const char* const> historyMigrations()
{
    return MIGRATIONS;
}

void migrateHistory(SqliteConnection& connection, int version)
{
    for (int from = historyVersion(connection); from < version; ++from) {
        connection.execute("BEGIN IMMEDIATE");
        try {
            connection.execute(MIGRATIONS[from]);
            connection.execute(QByteArray("PRAGMA user_version = " + QByteArray::number(from + 1)).constData());
            connection.execute("COMMIT");
        } catch (...) {
            connection.rollback();
            throw;
        }
    }
}

int historyVersion(SqliteConnection& connection)
{
    return int(connection.integerOf("PRAGMA user_version"));
}

} // namespace korvane::platform::sqlite
