#pragma once

#include "platform/WorkerPool.h"

#include <functional>
#include <mutex>
#include <vector>

namespace korvane::tests {

// Keeps jobs until the test runs them on a thread of their own.
class FakeWorkerPool final : public platform::WorkerPool {
public:
    void post(std::function<void()> job) override;

    // Runs every job posted so far, and those they post, on one worker thread.
    void runOnWorker();

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> jobs_;
};

} // namespace korvane::tests
