#pragma once

#include <QString>

#include <exception>

namespace korvane::platform {

// The symbolic name of an errno value ("EACCES"), or "E" + the number when it has none.
QString errnoName(int error);

// The errno name of a failure raised as std::system_error, or "EIO" for any
// other failure (the operation failed without saying why).
QString errorNameOf(std::exception_ptr error);

} // namespace korvane::platform
