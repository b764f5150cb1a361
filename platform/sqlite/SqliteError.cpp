#include "platform/sqlite/SqliteError.h"

namespace korvane::platform::sqlite {

SqliteError::SqliteError(int code, int systemErrno, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code), systemErrno_(systemErrno)
{
}

} // namespace korvane::platform::sqlite
