#include "platform/ErrorName.h"

#include <cstring>
#include <system_error>

namespace korvane::platform {

QString errnoName(int error)
{
    if (const char* name = ::strerrorname_np(error))
        return QString::fromLatin1(name);
    return QStringLiteral("E%1").arg(error);
}

QString errorNameOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category())
            return errnoName(e.code().value());
    } catch (...) {
    }
    return QStringLiteral("EIO");
}

} // namespace korvane::platform
