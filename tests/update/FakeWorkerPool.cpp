#include "tests/update/FakeWorkerPool.h"

#include <thread>
#include <utility>

namespace korvane::tests {

void FakeWorkerPool::post(std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

void FakeWorkerPool::runOnWorker()
{
    std::thread worker([this] {
        for (;;) {
            std::vector<std::function<void()>> jobs;
            {
                std::lock_guard lock(mutex_);
                jobs.swap(jobs_);
            }
            if (jobs.empty())
                return;
            for (auto& job : jobs)
                job();
        }
    });
    worker.join();
}

} // namespace korvane::tests
