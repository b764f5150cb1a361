#include "platform/sqlite/SqliteStatement.h"

#include "platform/sqlite/SqliteConnection.h"

#include <sqlite3.h>

namespace korvane::platform::sqlite {

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql) : connection_(connection)
{
    connection_.check(sqlite3_prepare_v3(connection_.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_,
                                         nullptr));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    resetIfRunning();
    // Null data would bind NULL: an empty text stays a text.
    const QByteArray utf8 = text.toUtf8();
    connection_.check(sqlite3_bind_text(statement_, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                                        SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value)
{
    resetIfRunning();
    connection_.check(sqlite3_bind_int64(statement_, index, sqlite3_int64(value)));
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    resetIfRunning();
    connection_.check(sqlite3_bind_null(statement_, index));
    return *this;
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE) {
        sqlite3_reset(statement_);
        return false;
    }
    sqlite3_reset(statement_);
    connection_.raise(code);
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::resetIfRunning()
{
    if (sqlite3_stmt_busy(statement_))
        sqlite3_reset(statement_);
}

QString SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

} // namespace korvane::platform::sqlite
