#pragma once

#include "platform/EventLoopDispatcher.h"

#include <mutex>
#include <vector>

namespace korvane::tests {

// The test thread's event loop, recording the priority of all work handed to it.
class RecordingUiDispatcher final : public platform::Dispatcher {
public:
    platform::Async<void> RunAsync(platform::DispatchPriority priority, std::function<void()> work) override;

    std::vector<platform::DispatchPriority> priorities() const;

    platform::EventLoopDispatcher loop;

private:
    mutable std::mutex mutex_;
    std::vector<platform::DispatchPriority> priorities_;
};

} // namespace korvane::tests
