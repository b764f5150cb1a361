#include "tests/update/RecordingUiDispatcher.h"

#include "platform/Async.h"

#include <utility>

namespace korvane::tests {

platform::Async<void> RecordingUiDispatcher::RunAsync(platform::DispatchPriority priority, std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        priorities_.push_back(priority);
    }
    return loop.RunAsync(priority, std::move(work));
}

std::vector<platform::DispatchPriority> RecordingUiDispatcher::priorities() const
{
    std::lock_guard lock(mutex_);
    return priorities_;
}

} // namespace korvane::tests
