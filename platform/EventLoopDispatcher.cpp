#include "platform/EventLoopDispatcher.h"

#include "platform/Async.h"

namespace korvane::platform {

EventLoopDispatcher::EventLoopDispatcher()
{
    makeCurrent(this);
}

EventLoopDispatcher::~EventLoopDispatcher()
{
    dropQueued(mutex_, high_, normal_);
    releaseCurrent(this);
}

Async<void> EventLoopDispatcher::RunAsync(DispatchPriority priority, std::function<void()> work)
{
    auto [async, completer] = Async<void>::create();
    auto item = [work = std::move(work), completer = completer] {
        work();
        completer.complete();
    };
    {
        std::lock_guard lock(mutex_);
        (priority == DispatchPriority::High ? high_ : normal_).push_back(std::move(item));
    }
    wake_.notify_all();
    return async;
}

bool EventLoopDispatcher::runOne(std::unique_lock<std::mutex>& lock)
{
    auto& queue = !high_.empty() ? high_ : normal_;
    if (queue.empty())
        return false;
    auto work = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    work();
    lock.lock();
    return true;
}

void EventLoopDispatcher::run()
{
    std::unique_lock lock(mutex_);
    quit_ = false;
    while (!quit_) {
        if (!runOne(lock))
            wake_.wait(lock, [this] { return quit_ || !high_.empty() || !normal_.empty(); });
    }
}

void EventLoopDispatcher::quit()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

bool EventLoopDispatcher::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        lock.unlock();
        if (done())
            return true;
        lock.lock();
        if (runOne(lock))
            continue;
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && high_.empty() && normal_.empty()) {
            lock.unlock();
            return done();
        }
    }
}

void EventLoopDispatcher::drain()
{
    std::unique_lock lock(mutex_);
    while (runOne(lock)) {
    }
}

} // namespace korvane::platform
