#pragma once

#include <QString>

#include <stdexcept>

namespace korvane::platform::sqlite {

// A failed SQLite call: its extended result code, the errno of the system
// call beneath it when there was one, and SQLite's message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, int systemErrno, const QString& message);

    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }
    int systemErrno() const { return systemErrno_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int code_;
    int systemErrno_;
};

} // namespace korvane::platform::sqlite
