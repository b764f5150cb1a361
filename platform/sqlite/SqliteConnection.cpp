#include "platform/sqlite/SqliteConnection.h"

#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteStatement.h"

#include <sqlite3.h>

namespace korvane::platform::sqlite {

SqliteConnection::SqliteConnection(const QString& path, int flags)
{
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (code == SQLITE_OK)
        return;
    const int systemErrno = db_ ? sqlite3_system_errno(db_) : 0;
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqliteError(code, systemErrno, path + QStringLiteral(": ") + message);
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(db_);
}

void SqliteConnection::execute(const char* sql)
{
    check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

QString SqliteConnection::textOf(const char* sql)
{
    SqliteStatement statement(*this, sql);
    return statement.step() ? statement.text(0) : QString();
}

long long SqliteConnection::integerOf(const char* sql)
{
    SqliteStatement statement(*this, sql);
    return statement.step() ? statement.integer(0) : 0;
}

void SqliteConnection::rollback() noexcept
{
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::readOnly() const
{
    return sqlite3_db_readonly(db_, "main") == 1;
}

void SqliteConnection::check(int code) const
{
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        raise(code);
}

void SqliteConnection::raise(int code) const
{
    throw SqliteError(sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : code, sqlite3_system_errno(db_),
                      QString::fromUtf8(sqlite3_errmsg(db_)));
}

} // namespace korvane::platform::sqlite
