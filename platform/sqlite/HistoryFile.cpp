#include "platform/sqlite/HistoryFile.h"

#include "platform/ErrorName.h"
#include "platform/sqlite/HistoryPathCheck.h"
#include "platform/sqlite/HistorySchema.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform::sqlite {

namespace {

using Kind = HistoryState::Kind;

constexpr int BUSY_TIMEOUT_MS = 2000;

std::optional<Kind> offKindOfErrno(int error)
{
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return Kind::ReadOnlyDisk;
    case ENOSPC:
    case EDQUOT:
        return Kind::FullDisk;
    default:
        return std::nullopt;
    }
}

Kind offKindOf(const SqliteError& error)
{
    if (error.primaryCode() == SQLITE_FULL)
        return Kind::FullDisk;
    if (error.primaryCode() == SQLITE_READONLY)
        return Kind::ReadOnlyDisk;
    return offKindOfErrno(error.systemErrno()).value_or(Kind::Failed);
}

bool corrupt(const SqliteError& error)
{
    return error.primaryCode() == SQLITE_NOTADB || error.primaryCode() == SQLITE_CORRUPT;
}

OpenedHistory off(Kind kind, const QString& detail)
{
    return {{kind, {}, detail}, nullptr};
}

OpenedHistory systemFailure(const QString& what, int error)
{
    return off(offKindOfErrno(error).value_or(Kind::Failed), what + QStringLiteral(": ") + errnoName(error));
}

// The state for a path that is not the user's own file or folder, left as it is.
std::optional<OpenedHistory> refusal(const QString& path, const PathCheck& check)
{
    using Verdict = PathCheck::Verdict;
    const QString detail = path + QStringLiteral(": ") + pathCheckReason(check);
    switch (check.verdict) {
    case Verdict::Usable:
    case Verdict::Missing:
        return std::nullopt;
    case Verdict::NotARegularFile:
        return OpenedHistory{{Kind::NotARegularFile, {}, detail, path}, nullptr};
    case Verdict::SymbolicLink:
        return OpenedHistory{{Kind::SymbolicLink, {}, detail, path}, nullptr};
    case Verdict::OtherOwner:
        return OpenedHistory{{Kind::OtherOwner, {}, detail, path}, nullptr};
    case Verdict::Failed:
        break;
    }
    return systemFailure(path, check.error);
}

// Creates what is missing of the folder, each new level 0700.
std::optional<OpenedHistory> makeFolder(const QString& folder)
{
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0) {
            if (::chmod(native.constData(), 0700) != 0)
                return systemFailure(path, errno);
            continue;
        }
        const int error = errno;
        struct stat status {};
        if (error == EEXIST && ::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return systemFailure(path, error == EEXIST ? ENOTDIR : error);
    }
    return std::nullopt;
}

// SQLite gives its journal files the database file's own mode.
std::optional<OpenedHistory> makeFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return std::nullopt;
        return systemFailure(path, errno);
    }
    const int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0)
        return systemFailure(path, error);
    return std::nullopt;
}

// Whether the file is empty or begins as every SQLite database does. SQLite
// itself is not asked first: opening a file that is none removes its -wal.
bool looksLikeDatabase(const QString& path)
{
    static constexpr char HEADER[] = "SQLite format 3"; // and its NUL: 16 bytes
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // let SQLite say why
    const QByteArray start = file.read(sizeof HEADER);
    return start.isEmpty() || start == QByteArray(HEADER, sizeof HEADER);
}

// Why the database, as SQLite reads it with its write-ahead log, is not a
// korvane history; empty when it is one, or is empty. A file from before
// the application id has the first version's tables.
QString notOurs(SqliteConnection& connection)
{
    const long long id = connection.integerOf("PRAGMA application_id");
    const int version = historyVersion(connection);
    const long long tables = connection.integerOf(
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('site', 'device', 'earlier_value')");
    const long long objects = connection.integerOf("SELECT count(*) FROM sqlite_schema");
    if (id != 0 && id != HISTORY_APPLICATION_ID)
        return QStringLiteral("another application's database (application_id %1)").arg(id);
    if (version == 0 && id == 0 && objects == 0)
        return {};
    if (tables == 3 && version >= 1 && (id == HISTORY_APPLICATION_ID || version == 1))
        return {};
    return QStringLiteral("not a korvane history (version %1, application_id %2)").arg(version).arg(id);
}

struct Attempt {
    Attempt(OpenedHistory history) : opened(std::move(history)) {}
    static Attempt corruptBecause(QString why)
    {
        Attempt attempt(OpenedHistory{});
        attempt.corrupt = true;
        attempt.why = std::move(why);
        return attempt;
    }

    OpenedHistory opened;
    bool corrupt = false;
    QString why; // what made it corrupt
};

// The file and its journals, each the user's own regular file, made 0600
// before SQLite opens them: it gives the journals it makes the file's mode.
std::optional<OpenedHistory> checkFiles(const QString& path)
{
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (auto refused = refusal(file, checkHistoryFile(file, Tighten::Yes)))
            return refused;
    }
    return std::nullopt;
}

Attempt openOnce(const QString& path)
{
    if (auto refused = checkFiles(path))
        return std::move(*refused);
    if (auto failure = makeFile(path))
        return std::move(*failure);
    if (!looksLikeDatabase(path))
        return Attempt::corruptBecause(QStringLiteral("not an SQLite database"));
    try {
        auto connection = std::make_unique<SqliteConnection>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
        // Until the file is known to be ours, closing it must not write a
        // write-ahead log of another database into it.
        sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (connection->readOnly())
            return off(Kind::ReadOnlyDisk, path + QStringLiteral(": the file cannot be written"));
        sqlite3_busy_timeout(connection->handle(), BUSY_TIMEOUT_MS);
        // Reads only: a file of a newer schema must be left as it is.
        const QString check = connection->textOf("PRAGMA quick_check");
        if (check != QLatin1String("ok"))
            return Attempt::corruptBecause(check);
        if (const QString foreign = notOurs(*connection); !foreign.isEmpty())
            return Attempt::corruptBecause(foreign);
        sqlite3_db_config(connection->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (const int version = historyVersion(*connection); version > HISTORY_SCHEMA_VERSION) {
            connection.reset();
            connection = std::make_unique<SqliteConnection>(path, SQLITE_OPEN_READONLY);
            sqlite3_busy_timeout(connection->handle(), BUSY_TIMEOUT_MS);
            const QString detail =
                path + QStringLiteral(": schema version %1, this korvane writes %2").arg(version).arg(HISTORY_SCHEMA_VERSION);
            return OpenedHistory{{Kind::NewerSchema, {}, detail}, std::move(connection)};
        }
        // WAL: the window writes while korvane-scan reads, and a kill loses no
        // committed transaction. NORMAL syncs at checkpoints only: a power cut
        // may lose the last batches, never the file.
        if (connection->textOf("PRAGMA journal_mode = WAL") != QLatin1String("wal"))
            return off(Kind::Failed, path + QStringLiteral(": no write-ahead log"));
        connection->execute("PRAGMA synchronous = NORMAL");
        connection->execute("PRAGMA foreign_keys = ON");
        migrateHistory(*connection);
        return OpenedHistory{{Kind::Opened, {}, path}, std::move(connection)};
    } catch (const SqliteError& error) {
        if (corrupt(error))
            return Attempt::corruptBecause(error.message());
        const QString cause = error.systemErrno() ? QStringLiteral(" (%1)").arg(errnoName(error.systemErrno())) : QString();
        return off(offKindOf(error), path + QStringLiteral(": ") + error.message() + cause);
    }
}

// The file and its journal under one new name that nothing holds yet.
std::variant<QString, OpenedHistory> moveAside(const QString& path, const QDateTime& now)
{
    const QString stem = path + QStringLiteral(".corrupt-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString target = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                        RENAME_NOREPLACE)
            != 0) {
            if (errno == EEXIST && n < 100)
                continue;
            return systemFailure(QStringLiteral("moving %1 aside").arg(path), errno);
        }
        for (const char* journal : {"-wal", "-shm"}) {
            const QByteArray from = QFile::encodeName(path + QLatin1String(journal));
            const QByteArray to = QFile::encodeName(target + QLatin1String(journal));
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0
                && errno != ENOENT)
                return systemFailure(QStringLiteral("moving %1 aside").arg(QString::fromUtf8(from)), errno);
        }
        return target;
    }
}

} // namespace

QString historyFolder(const QString& stateHome, const QString& home)
{
    if (stateHome.startsWith(u'/'))
        return QDir::cleanPath(stateHome + QStringLiteral("/korvane"));
    return QDir::cleanPath(home + QStringLiteral("/.local/state/korvane"));
}

QString historyFolderOfEnvironment()
{
    return historyFolder(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

QString historyPath(const QString& folder)
{
    return folder + QStringLiteral("/devices.sqlite");
}

OpenedHistory openHistory(const QString& folder, const QDateTime& now)
{
    if (auto failure = makeFolder(folder))
        return std::move(*failure);
    if (auto refused = refusal(folder, checkHistoryFolder(folder, Tighten::Yes)))
        return std::move(*refused);
    const QString path = historyPath(folder);
    Attempt first = openOnce(path);
    if (!first.corrupt)
        return std::move(first.opened);
    auto moved = moveAside(path, now);
    if (auto* failure = std::get_if<OpenedHistory>(&moved))
        return std::move(*failure);
    const QString movedTo = std::get<QString>(moved);
    Attempt second = openOnce(path);
    if (second.corrupt)
        return off(Kind::Failed, path + QStringLiteral(": a new file is corrupt too: ") + second.why);
    if (second.opened.state.kind == Kind::Opened)
        second.opened.state = {Kind::MovedAside, movedTo, path + QStringLiteral(" was unusable (") + first.why + u')'};
    return std::move(second.opened);
}

HistoryToRead openHistoryToRead(const QString& folder)
{
    HistoryToRead result;
    result.path = historyPath(folder);
    const auto cannot = [&](const QString& reason) {
        result.failure = reason;
        result.why = result.path + QStringLiteral(": ") + reason;
        return std::move(result);
    };
    const PathCheck folderCheck = checkHistoryFolder(folder, Tighten::No);
    PathCheck check = folderCheck;
    if (folderCheck.usable()) {
        for (const QString& journal : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QString file = result.path + journal;
            if (const PathCheck c = checkHistoryFile(file, Tighten::No);
                !c.usable() && c.verdict != PathCheck::Verdict::Missing) {
                result.path = file;
                return cannot(pathCheckReason(c));
            }
        }
        check = checkHistoryFile(result.path, Tighten::No);
    } else {
        result.path = folder;
    }
    if (check.verdict == PathCheck::Verdict::Missing) {
        result.path = historyPath(folder);
        result.why = result.path + QStringLiteral(": no history yet");
        return result;
    }
    if (!check.usable())
        return cannot(pathCheckReason(check));
    try {
        auto connection = std::make_unique<SqliteConnection>(result.path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
        sqlite3_busy_timeout(connection->handle(), BUSY_TIMEOUT_MS);
        if (historyVersion(*connection) == 0 && connection->integerOf("SELECT count(*) FROM sqlite_schema") == 0) {
            result.why = result.path + QStringLiteral(": no history yet");
            return result;
        }
        if (const QString foreign = notOurs(*connection); !foreign.isEmpty())
            return cannot(foreign);
        result.connection = std::move(connection);
        return result;
    } catch (const SqliteError& error) {
        return cannot(error.systemErrno() ? QString::fromLocal8Bit(std::strerror(error.systemErrno())) : error.message());
    }
}

} // namespace korvane::platform::sqlite
