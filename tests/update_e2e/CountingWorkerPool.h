#pragma once

#include "platform/threads/ThreadWorkerPool.h"

#include <atomic>

namespace korvane::tests {

// The real pool, telling how many of its jobs have finished.
class CountingWorkerPool final : public platform::WorkerPool {
public:
    void post(std::function<void()> job) override;

    int finished() const { return finished_.load(); }

private:
    std::atomic<int> finished_{0};
    platform::ThreadWorkerPool pool_; // joined first, while the counter still exists
};

} // namespace korvane::tests
