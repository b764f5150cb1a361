#include "platform/sqlite/HistorySchema.h"

#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;

QStringList schemaOf(SqliteConnection& connection)
{
    QStringList schema;
    SqliteStatement s(connection, "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY name");
    while (s.step())
        schema << s.text(0);
    return schema;
}

class FromEachEarlierVersion : public ::testing::TestWithParam<int> {};

// A file left by any earlier build opens as a fresh one of this build would,
// with what it held.
TEST_P(FromEachEarlierVersion, MigratesToTheSameSchemaKeepingItsRows)
{
    QTemporaryDir fresh, earlier;
    const QDateTime now = QDateTime::currentDateTime();
    QStringList expected;
    {
        OpenedHistory opened = openHistory(fresh.path(), now);
        ASSERT_EQ(opened.state.kind, HistoryState::Kind::Opened);
        expected = schemaOf(*opened.connection);
    }
    const int version = GetParam();
    {
        SqliteConnection old(historyPath(earlier.path()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        migrateHistory(old, version);
        ASSERT_EQ(historyVersion(old), version);
        if (version >= 1)
            old.execute("INSERT INTO site (subnet, gateway_mac, name, last_seen) VALUES ('10.0.0.0/24', -1, 'kept', 1)");
    }
    OpenedHistory opened = openHistory(earlier.path(), now);
    ASSERT_EQ(opened.state.kind, HistoryState::Kind::Opened) << opened.state.detail.toStdString();
    EXPECT_EQ(historyVersion(*opened.connection), HISTORY_SCHEMA_VERSION);
    EXPECT_EQ(schemaOf(*opened.connection), expected);
    if (version >= 1) {
        EXPECT_EQ(opened.connection->textOf("SELECT name FROM site"), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(HistorySchema, FromEachEarlierVersion, ::testing::Range(0, HISTORY_SCHEMA_VERSION));

// A file as the build before per-site devices wrote it: every device and note
// is kept, and from then on a MAC address is a device of each site.
TEST(HistorySchema, AFileOfVersionOneKeepsEveryDeviceAndNote)
{
    QTemporaryDir dir;
    {
        SqliteConnection old(historyPath(dir.path()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        old.execute("PRAGMA journal_mode = WAL");
        migrateHistory(old, 1);
        old.execute(R"sql(
            INSERT INTO site (id, subnet, gateway_mac, name, last_seen) VALUES
                (1, '10.0.0.0/24', 2, 'Kho', 50), (2, '10.0.0.0/24', -1, '', 60);
            INSERT INTO device (id, site_id, mac, address, interface, shown_name, device_name, model, vendor,
                                first_seen, last_seen, note) VALUES
                (1, 1, 161, '10.0.0.5', 'eth0', 'Hall', 'W10A', 'W10A', 'Maker', 10, 50, 'tủ điện'),
                (2, 1, NULL, '10.0.0.6', 'eth0', '', 'W10B', 'W10B', '', 11, 50, 'no MAC'),
                (3, 2, 178, '10.0.0.5', 'eth0', '', 'W10C', 'W10C', '', 12, 60, '');
            INSERT INTO earlier_value (device_id, kind, value, changed_at) VALUES (1, 0, '10.0.0.9', 40);
        )sql");
    }
    OpenedHistory opened = openHistory(dir.path(), QDateTime::currentDateTime());
    ASSERT_EQ(opened.state.kind, HistoryState::Kind::Opened) << opened.state.detail.toStdString();
    SqliteConnection& c = *opened.connection;
    EXPECT_EQ(historyVersion(c), HISTORY_SCHEMA_VERSION);
    EXPECT_EQ(c.integerOf("PRAGMA application_id"), HISTORY_APPLICATION_ID);
    EXPECT_EQ(c.textOf("SELECT group_concat(id || ':' || site_id || ':' || note, ',') FROM device ORDER BY id"),
              QString::fromUtf8("1:1:tủ điện,2:1:no MAC,3:2:"));
    EXPECT_EQ(c.textOf("SELECT group_concat(value) FROM earlier_value WHERE device_id = 1"), "10.0.0.9");
    EXPECT_EQ(c.textOf("SELECT name FROM site WHERE id = 1"), "Kho");
    // MAC 161 of site 1 seen on site 2: a device there too.
    c.execute("INSERT INTO device (site_id, mac, address, interface, shown_name, device_name, model, vendor, "
              "first_seen, last_seen) VALUES (2, 161, '10.0.0.5', 'eth0', '', 'W10A', 'W10A', '', 70, 70)");
    EXPECT_EQ(c.integerOf("SELECT count(*) FROM device WHERE mac = 161"), 2);
}

TEST(HistorySchema, AStepThatFailsLeavesTheFileAtItsVersion)
{
    QTemporaryDir dir;
    SqliteConnection connection(historyPath(dir.path()), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection.execute("CREATE TABLE device (theirs TEXT)"); // in the first step's way
    EXPECT_ANY_THROW(migrateHistory(connection));
    EXPECT_EQ(historyVersion(connection), 0);
    EXPECT_EQ(schemaOf(connection), QStringList{"CREATE TABLE device (theirs TEXT)"});
}

} // namespace
