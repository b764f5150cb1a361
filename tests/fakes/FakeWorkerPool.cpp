#include "tests/fakes/FakeWorkerPool.h"

#include <thread>
#include <utility>

namespace korvane::fakes {

void FakeWorkerPool::post(std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t FakeWorkerPool::pending() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void FakeWorkerPool::runAll()
{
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
}

void FakeWorkerPool::runOnWorker()
{
    std::thread worker([this] { runAll(); });
    worker.join();
}

} // namespace korvane::fakes
