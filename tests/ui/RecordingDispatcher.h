#pragma once

#include "platform/Async.h"
#include "platform/Dispatcher.h"

#include <deque>
#include <functional>
#include <vector>

namespace korvane::tests {

// A dispatcher for one-thread tests: work waits until the test runs it, and
// every priority asked for is recorded.
class RecordingDispatcher final : public platform::Dispatcher {
public:
    platform::Async<void> RunAsync(platform::DispatchPriority priority, std::function<void()> work) override;

    // Runs what is queued, and what that queues, in posting order.
    void runAll();

    std::size_t pending() const { return queue_.size(); }

    std::vector<platform::DispatchPriority> priorities;

private:
    struct Item {
        std::function<void()> work;
        platform::AsyncCompleter<void> completer;
    };
    std::deque<Item> queue_;
};

} // namespace korvane::tests
