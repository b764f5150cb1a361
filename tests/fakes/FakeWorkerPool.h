#pragma once

#include "platform/WorkerPool.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace korvane::fakes {

// Keeps jobs until the test runs them, on its own thread or on a worker.
// Posting is safe from any thread.
class FakeWorkerPool final : public platform::WorkerPool {
public:
    void post(std::function<void()> job) override;

    std::size_t pending() const;

    // Runs every job posted so far, and those they post, in posting order on
    // the calling thread.
    void runAll();

    // The same on one worker thread, joined before it returns.
    void runOnWorker();

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> jobs_;
};

} // namespace korvane::fakes
