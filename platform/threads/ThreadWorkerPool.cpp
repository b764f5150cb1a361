#include "platform/threads/ThreadWorkerPool.h"

#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

#include <exception>
#include <utility>

namespace korvane::platform {

ThreadWorkerPool::ThreadWorkerPool(unsigned threads)
{
    if (threads == 0)
        threads = 1;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] {
            nameThisThread("pool");
            work();
        });
}

ThreadWorkerPool::~ThreadWorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ThreadWorkerPool::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadWorkerPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A job that throws must not take the pool's thread with it.
        try {
            job();
        } catch (...) {
            qCWarning(lcPlatform, "worker job ended by an exception: %s", qUtf8Printable(exceptionText()));
        }
    }
}

} // namespace korvane::platform
