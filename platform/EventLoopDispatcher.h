#pragma once

#include "platform/Dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace korvane::platform {

// A dispatcher for programs without a window (tools, tests). It serves the
// thread that constructs it; run it from that thread. Work still queued when
// it is destroyed is dropped, and a coroutine awaiting it ends unresumed.
class EventLoopDispatcher final : public Dispatcher {
public:
    EventLoopDispatcher();
    ~EventLoopDispatcher() override;

    EventLoopDispatcher(const EventLoopDispatcher&) = delete;
    EventLoopDispatcher& operator=(const EventLoopDispatcher&) = delete;

    Async<void> RunAsync(DispatchPriority priority, std::function<void()> work) override;

    // Runs work until quit() is called.
    void run();
    void quit();

    // Runs work until `done` holds or the deadline passes; tells whether it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Runs what is queued now (and what that queues), without waiting.
    void drain();

private:
    bool runOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> high_;
    std::deque<std::function<void()>> normal_;
    bool quit_ = false;
};

} // namespace korvane::platform
