#include "platform/Async.h"

#include "platform/Log.h"

#include <cstdlib>
#include <exception>

namespace korvane::platform {

void Task::promise_type::unhandled_exception() noexcept
{
    try {
        throw;
    } catch (const std::exception& error) {
        qCCritical(lcPlatform, "asynchronous step ended by an exception: %s", error.what());
    } catch (...) {
        qCCritical(lcPlatform, "asynchronous step ended by an unknown exception");
    }
    std::abort();
}

} // namespace korvane::platform
