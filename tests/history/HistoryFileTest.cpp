#include "platform/sqlite/HistoryFile.h"

#include "platform/sqlite/HistorySchema.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteHistoryStore.h"
#include "tests/history/HistoryTestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::fileBytes;
using korvane::tests::modeOf;
using korvane::tests::sighting;
using korvane::tests::siteA;
using korvane::tests::writeFile;
using Kind = HistoryState::Kind;

const QDateTime NOW(QDate(2026, 12, 26), QTime(2, 30, 5));

TEST(HistoryFolder, FollowsTheBaseDirectoryRules)
{
    struct Row {
        QString stateHome, home, folder;
        const char* reason;
    };
    const Row rows[] = {
        {"/tmp/s", "/home/u", "/tmp/s/korvane", "XDG_STATE_HOME when set"},
        {"", "/home/u", "/home/u/.local/state/korvane", "the default when unset"},
        {"state", "/home/u", "/home/u/.local/state/korvane", "a relative XDG_STATE_HOME is ignored"},
        {"/tmp/s/", "/home/u", "/tmp/s/korvane", "a trailing slash changes nothing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(historyFolder(row.stateHome, row.home), row.folder);
    }
}

// A history of one device, written by this build.
void writeHistory(const QString& folder)
{
    OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::Opened);
    const DeviceSighting s = sighting("10.0.0.1", "W10A<kept>", 1, 1);
    SqliteHistoryStore(*opened.connection, {}).record(std::span(&s, 1));
}

class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/state/korvane");
        path = historyPath(folder);
    }

    QTemporaryDir dir;
    QString folder;
    QString path;
};

TEST_F(HistoryFileTest, IsTheUsersAloneWhateverTheUmask)
{
    const mode_t previous = ::umask(0);
    OpenedHistory opened = openHistory(folder, NOW);
    ::umask(previous);
    ASSERT_EQ(opened.state.kind, Kind::Opened) << opened.state.detail.toStdString();
    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/state")), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600);
    EXPECT_EQ(opened.connection->textOf("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(historyVersion(*opened.connection), HISTORY_SCHEMA_VERSION);
}

// Every file that cannot be used is moved aside whole, journal included, and a
// new history starts; nothing else in the folder is touched.
TEST_F(HistoryFileTest, MovesAnUnusableFileAsideAndStartsAgain)
{
    struct Row {
        std::function<void(const QString& path)> spoil;
        const char* reason;
    };
    const Row rows[] = {
        {[](const QString& p) { writeFile(p, "address,name\n10.0.0.1,W10A\n"); }, "a text file"},
        {[](const QString& p) { writeFile(p, QByteArray(4096, '\xff')); }, "noise of a page's size"},
        {[](const QString& p) { writeFile(p, fileBytes(p).left(100)); }, "a database cut short in its header"},
        {[](const QString& p) {
             // The device table's pages overwritten, header intact.
             QByteArray bytes = fileBytes(p);
             bytes.replace(4096, bytes.size() - 4096, QByteArray(bytes.size() - 4096, '\x5a'));
             writeFile(p, bytes);
         },
         "a database whose pages are noise"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(folder);
        writeHistory(folder);
        // Checkpointed into the file, so the spoilt bytes are all there is.
        ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
        row.spoil(path);
        writeFile(folder + QStringLiteral("/other"), "mine");
        const QByteArray spoilt = fileBytes(path);

        OpenedHistory opened = openHistory(folder, NOW);
        EXPECT_EQ(opened.state.kind, Kind::MovedAside) << opened.state.detail.toStdString();
        EXPECT_EQ(opened.state.movedTo, path + QStringLiteral(".corrupt-20261226-023005"));
        EXPECT_EQ(fileBytes(opened.state.movedTo), spoilt);
        EXPECT_EQ(fileBytes(folder + QStringLiteral("/other")), "mine");
        ASSERT_TRUE(opened.connection);
        EXPECT_EQ(historyVersion(*opened.connection), HISTORY_SCHEMA_VERSION);
        EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM device"), 0);
    }
}

TEST_F(HistoryFileTest, ASecondMoveInTheSameSecondTakesAnotherName)
{
    QDir().mkpath(folder);
    writeFile(path, "not a database");
    EXPECT_EQ(openHistory(folder, NOW).state.kind, Kind::MovedAside);
    writeFile(path, "not a database either");
    const OpenedHistory second = openHistory(folder, NOW);
    EXPECT_EQ(second.state.movedTo, path + QStringLiteral(".corrupt-20261226-023005-2"));
    EXPECT_EQ(fileBytes(path + QStringLiteral(".corrupt-20261226-023005")), "not a database");
    EXPECT_EQ(fileBytes(second.state.movedTo), "not a database either");
}

TEST_F(HistoryFileTest, MovesTheJournalWithTheFile)
{
    QDir().mkpath(folder);
    writeFile(path, "not a database");
    writeFile(path + QStringLiteral("-wal"), "its journal");
    const OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::MovedAside);
    EXPECT_EQ(fileBytes(opened.state.movedTo + QStringLiteral("-wal")), "its journal");
    EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM device"), 0);
}

TEST_F(HistoryFileTest, ReadsANewerSchemaWithoutChangingIt)
{
    writeHistory(folder);
    {
        SqliteConnection newer(path, SQLITE_OPEN_READWRITE);
        newer.execute("PRAGMA journal_mode = DELETE");
        newer.execute("ALTER TABLE device ADD COLUMN colour TEXT");
        newer.execute(QByteArray("PRAGMA user_version = " + QByteArray::number(HISTORY_SCHEMA_VERSION + 1)).constData());
    }
    const QByteArray before = fileBytes(path);

    OpenedHistory opened = openHistory(folder, NOW);
    EXPECT_EQ(opened.state.kind, Kind::NewerSchema) << opened.state.detail.toStdString();
    EXPECT_FALSE(opened.state.writes());
    ASSERT_TRUE(opened.connection);
    EXPECT_TRUE(opened.connection->readOnly());
    SqliteHistoryStore store(*opened.connection, {});
    ASSERT_EQ(store.devicesOf(siteA(), 0).devices.size(), 1u);
    const DeviceSighting s = sighting("10.0.0.2", "W10A<new>", 2, 2);
    EXPECT_ANY_THROW(store.record(std::span(&s, 1)));
    opened.connection.reset();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".corrupt-20261226-023005")));
}

TEST_F(HistoryFileTest, KeepsWhatAnEarlierRunWrote)
{
    writeHistory(folder);
    OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::Opened);
    EXPECT_EQ(SqliteHistoryStore(*opened.connection, {}).devicesOf(siteA(), 0).devices.size(), 1u);
}

TEST_F(HistoryFileTest, AFolderInTheWayTurnsHistoryOff)
{
    QDir().mkpath(dir.path() + QStringLiteral("/state"));
    writeFile(folder, "a file where the folder should be");
    const OpenedHistory opened = openHistory(folder, NOW);
    EXPECT_EQ(opened.state.kind, Kind::Failed);
    EXPECT_FALSE(opened.connection);
    EXPECT_EQ(fileBytes(folder), "a file where the folder should be");
}

TEST_F(HistoryFileTest, ReadingNeverCreatesAFile)
{
    const HistoryToRead none = openHistoryToRead(folder);
    EXPECT_FALSE(none.connection);
    EXPECT_EQ(none.failure, QString()) << "no history yet is no failure";
    EXPECT_FALSE(QFile::exists(folder));
    writeHistory(folder);
    HistoryToRead opened = openHistoryToRead(folder);
    ASSERT_TRUE(opened.connection) << opened.why.toStdString();
    EXPECT_TRUE(opened.connection->readOnly());
    EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM device"), 1);
}

} // namespace
