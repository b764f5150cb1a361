#include "tests/ui/RecordingDispatcher.h"

#include <utility>

namespace korvane::tests {

platform::Async<void> RecordingDispatcher::RunAsync(platform::DispatchPriority priority, std::function<void()> work)
{
    priorities.push_back(priority);
    auto [async, completer] = platform::Async<void>::create();
    queue_.push_back({std::move(work), completer});
    return async;
}

void RecordingDispatcher::runAll()
{
    while (!queue_.empty()) {
        Item item = std::move(queue_.front());
        queue_.pop_front();
        item.work();
        item.completer.complete();
    }
}

} // namespace korvane::tests
