#pragma once

#include "platform/WorkerPool.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::platform {

// A fixed set of threads taking jobs in the order posted. The destructor runs
// every job still queued, then joins the threads.
class ThreadWorkerPool final : public WorkerPool {
public:
    explicit ThreadWorkerPool(unsigned threads = 4);
    ~ThreadWorkerPool() override;

    ThreadWorkerPool(const ThreadWorkerPool&) = delete;
    ThreadWorkerPool& operator=(const ThreadWorkerPool&) = delete;

    void post(std::function<void()> job) override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace korvane::platform
