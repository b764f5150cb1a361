// What another user, or a file left in the history's place, may put there:
// each is left as it is, and never becomes the history.

#include "platform/sqlite/HistoryFile.h"

#include "platform/sqlite/HistorySchema.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteHistoryStore.h"
#include "tests/history/HistoryTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::fileBytes;
using korvane::tests::modeOf;
using korvane::tests::sighting;
using korvane::tests::withinBound;
using korvane::tests::writeFile;
using Kind = HistoryState::Kind;

const QDateTime NOW(QDate(2026, 12, 26), QTime(2, 30, 5));
constexpr uid_t NOBODY = 65534;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The kind of what stands at the path, links not followed; 0 for nothing.
mode_t kindAt(const QString& path)
{
    struct stat status {};
    return ::lstat(native(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

bool makeSocket(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = native(path);
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays
    return bound;
}

// A history of one device, written by this build and closed.
void writeHistory(const QString& folder)
{
    OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::Opened) << opened.state.detail.toStdString();
    const DeviceSighting s = sighting("10.0.0.1", "W10A<kept>", 1, 1);
    SqliteHistoryStore(*opened.connection, {}).record(std::span(&s, 1));
}

class HistoryFileTraps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/state/korvane");
        path = historyPath(folder);
        elsewhere = dir.path() + QStringLiteral("/elsewhere.sqlite");
        ASSERT_TRUE(QDir().mkpath(folder));
    }

public: // for the table's planters
    QTemporaryDir dir;
    QString folder;
    QString path;
    QString elsewhere; // what a link points at: another user's database
};

TEST_F(HistoryFileTraps, WhatIsNoFileOfItsOwnIsLeftInPlaceAndTurnsHistoryOff)
{
    struct Row {
        std::function<bool(HistoryFileTraps&)> plant; // false: the machine cannot make it
        const char* at;                                  // the path refused, after the history's
        Kind kind;
        const char* reason;
    };
    const Row rows[] = {
        {[](auto& t) { return ::mkfifo(native(t.path).constData(), 0600) == 0; }, "", Kind::NotARegularFile, "a FIFO"},
        {[](auto& t) { return makeSocket(t.path); }, "", Kind::NotARegularFile, "a socket"},
        {[](auto& t) { return ::mknod(native(t.path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, "",
         Kind::NotARegularFile, "a device (the null device's numbers)"},
        {[](auto& t) { return QDir().mkpath(t.path); }, "", Kind::NotARegularFile, "a folder"},
        {[](auto& t) {
             writeHistory(t.dir.path() + QStringLiteral("/theirs"));
             return QFile::rename(historyPath(t.dir.path() + QStringLiteral("/theirs")), t.elsewhere)
                 && QFile::link(t.elsewhere, t.path);
         },
         "", Kind::SymbolicLink, "a link to another database"},
        {[](auto& t) { return QFile::link(t.elsewhere, t.path); }, "", Kind::SymbolicLink,
         "a link to nothing yet, which korvane would create"},
        {[](auto& t) {
             writeHistory(t.folder);
             return QFile::link(t.elsewhere, t.path + QStringLiteral("-wal"));
         },
         "-wal", Kind::SymbolicLink, "a link in the journal's place"},
        {[](auto& t) {
             writeHistory(t.folder);
             return ::mkfifo(native(t.path + QStringLiteral("-shm")).constData(), 0600) == 0;
         },
         "-shm", Kind::NotARegularFile, "a FIFO in the index's place"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!row.plant(*this)) {
            std::printf("not on this machine: %s (%s)\n", row.reason, std::strerror(errno));
            continue;
        }
        const QString refused = path + QLatin1String(row.at);
        const mode_t kind = kindAt(refused);
        const QByteArray target = fileBytes(elsewhere);

        OpenedHistory opened;
        withinBound(refused, [&] { opened = openHistory(folder, NOW); });
        EXPECT_EQ(opened.state.kind, row.kind) << opened.state.detail.toStdString();
        EXPECT_EQ(opened.state.refused, refused);
        EXPECT_FALSE(opened.connection);
        EXPECT_FALSE(opened.state.reads());
        EXPECT_EQ(kindAt(refused), kind) << "left in place";
        EXPECT_EQ(fileBytes(elsewhere), target) << "nothing written through a link";
        EXPECT_EQ(QFile::exists(elsewhere), !target.isEmpty()) << "nothing created through a link";
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.corrupt-*")}, QDir::AllEntries | QDir::System).isEmpty());
    }
}

TEST_F(HistoryFileTraps, AnotherUsersFolderOrFileIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another user";
    struct Row {
        bool folderIsTheirs;
        const char* reason;
    };
    const Row rows[] = {{true, "their folder"}, {false, "their file in the user's folder"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        QDir(dir.path()).removeRecursively();
        writeHistory(folder);
        const QString theirs = row.folderIsTheirs ? folder : path;
        ASSERT_EQ(::chown(native(theirs).constData(), NOBODY, NOBODY), 0);
        const QByteArray before = fileBytes(path);
        const OpenedHistory opened = openHistory(folder, NOW);
        EXPECT_EQ(opened.state.kind, Kind::OtherOwner) << opened.state.detail.toStdString();
        EXPECT_EQ(opened.state.refused, theirs);
        EXPECT_FALSE(opened.connection);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(modeOf(folder), 0700);
        struct stat status {};
        ASSERT_EQ(::stat(native(theirs).constData(), &status), 0);
        EXPECT_EQ(status.st_uid, NOBODY) << "left as it is";
    }
}

TEST_F(HistoryFileTraps, AnOpenHistoryIsTheUsersAloneWhateverItsModesWere)
{
    writeHistory(folder);
    for (const QString& file : {folder, path, path + QStringLiteral("-shm")}) {
        if (QFile::exists(file))
            ASSERT_EQ(::chmod(native(file).constData(), file == folder ? 0777 : 0666), 0);
    }
    const mode_t previous = ::umask(0);
    OpenedHistory opened = openHistory(folder, NOW);
    ::umask(previous);
    ASSERT_EQ(opened.state.kind, Kind::Opened) << opened.state.detail.toStdString();
    opened.connection->execute("CREATE TEMP TABLE touch (x)"); // reads: the journals exist
    EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM device"), 1);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600);
}

// Another program's database in the history's place, or its write-ahead log
// beside the history: moved aside whole and unread into, and a new history begins.
TEST_F(HistoryFileTraps, ADatabaseThatIsNoHistoryIsMovedAsideUnchanged)
{
    struct Row {
        const char* sql;
        const char* reason;
    };
    const Row rows[] = {
        {"PRAGMA application_id = 305419896; CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('theirs');",
         "another application's database"},
        {"CREATE TABLE photos (name TEXT); INSERT INTO photos VALUES ('theirs');",
         "a database without an application id, with tables of its own"},
        {"CREATE TABLE device (name TEXT); PRAGMA user_version = 7;", "a versioned database without korvane's id"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            SqliteConnection theirs(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            theirs.execute(row.sql);
        }
        const QByteArray before = fileBytes(path);
        OpenedHistory opened = openHistory(folder, NOW);
        ASSERT_EQ(opened.state.kind, Kind::MovedAside) << opened.state.detail.toStdString();
        EXPECT_EQ(fileBytes(opened.state.movedTo), before);
        ASSERT_TRUE(opened.connection);
        EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM device"), 0);
        EXPECT_EQ(opened.connection->integerOf("PRAGMA application_id"), HISTORY_APPLICATION_ID);
    }
}

TEST_F(HistoryFileTraps, AnotherDatabasesWriteAheadLogIsNeverCheckpointedIntoTheHistory)
{
    writeHistory(folder);
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    const QByteArray history = fileBytes(path);
    {
        // Left with its log unmerged, as a program killed mid-write leaves it.
        SqliteConnection theirs(elsewhere, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        theirs.execute("PRAGMA journal_mode = WAL");
        sqlite3_db_config(theirs.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        theirs.execute("CREATE TABLE site (secret TEXT); INSERT INTO site VALUES ('theirs');");
    }
    const QByteArray log = fileBytes(elsewhere + QStringLiteral("-wal"));
    ASSERT_FALSE(log.isEmpty());
    writeFile(path + QStringLiteral("-wal"), log);

    OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::MovedAside) << opened.state.detail.toStdString();
    EXPECT_EQ(fileBytes(opened.state.movedTo), history) << "the user's history, as it was";
    EXPECT_EQ(fileBytes(opened.state.movedTo + QStringLiteral("-wal")), log);
    ASSERT_TRUE(opened.connection);
    EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM device"), 0);
    opened.connection.reset();

    const OpenedHistory later = openHistory(folder, NOW.addSecs(60));
    EXPECT_EQ(later.state.kind, Kind::Opened) << "history stays on at the next start";
}

} // namespace
