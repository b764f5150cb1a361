#pragma once

#include <QString>

#include <cstdint>

struct sqlite3_stmt;

namespace korvane::platform::sqlite {

class SqliteConnection;

// A prepared statement. Every value goes in as a bound parameter, so text
// from the network is never read as SQL. Parameters count from 1, columns from 0.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bindNull(int index);

    // True while there is a row to read; false when done, and ready to run
    // again. Raises SqliteError.
    bool step();
    // Ends a run before its last row, so it holds no read transaction open.
    void reset();
    // Steps to the end.
    void run();

    QString text(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    void resetIfRunning();

    SqliteConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace korvane::platform::sqlite
