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
