#pragma once

#include "platform/Dispatcher.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace korvane::platform {

// A dispatcher on the Qt event loop of the thread that constructs it (the GUI
// thread). Work waits in two queues of its own, High before Normal; the loop
// is woken through an eventfd, so a worker thread never touches Qt's event
// queues and the hand-over is ordered by this object's mutex alone. Each wake
// runs the work queued at that moment, for 8 ms at most, then lets the loop
// paint, take input and quit.
// Work from other threads that comes within 16 ms (a frame) of the last run
// waits for those 16 ms to pass (a timerfd), so a stream of answers, facts and
// checks wakes the loop at most once a frame rather than once each; the first
// after a quiet while, and work posted on the loop's own thread, go at once.
// Work still queued when it is destroyed is dropped, and a coroutine awaiting
// it ends unresumed.
class QtDispatcher final : public Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;

    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    Async<void> RunAsync(DispatchPriority priority, std::function<void()> work) override;

private:
    void wake();
    void wakeAt(std::chrono::steady_clock::time_point when);
    void runQueued(int fired);

    int wakeFd_ = -1;
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> timerNotifier_;
    std::mutex mutex_;
    std::deque<std::function<void()>> high_;
    std::deque<std::function<void()>> normal_;
    bool wakePending_ = false;
    std::chrono::steady_clock::time_point lastRunEnded_;
};

} // namespace korvane::platform
