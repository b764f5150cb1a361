#include "platform/Async.h"

#include "platform/Log.h"
#include "platform/ExceptionText.h"

#include <cstdlib>
#include <exception>

namespace korvane::platform {

void Task::promise_type::unhandled_exception() noexcept
{
    qCCritical(lcPlatform, "asynchronous step ended by an exception: %s",
               qUtf8Printable(exceptionText()));
    std::abort();
}

} // namespace korvane::platform
