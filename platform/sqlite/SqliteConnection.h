#pragma once

#include <QString>

struct sqlite3;

namespace korvane::platform::sqlite {

// One open SQLite database, used from one thread at a time. Failures are
// raised as SqliteError.
class SqliteConnection {
public:
    // SQLITE_OPEN_* flags. Never creates the file unless the flags say so.
    SqliteConnection(const QString& path, int flags);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Statements without parameters and without rows to read.
    void execute(const char* sql);
    // The first column of the first row, as text ("" when there is none).
    QString textOf(const char* sql);
    long long integerOf(const char* sql);

    // Ends an open transaction, if any; never raises, as it runs on the way out of a failure.
    void rollback() noexcept;

    // Whether the file is open read-only, by choice or because it cannot be written.
    bool readOnly() const;

    // Raises the connection's latest error unless code is SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
    void check(int code) const;
    [[noreturn]] void raise(int code) const;

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace korvane::platform::sqlite
