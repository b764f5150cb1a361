#pragma once

#include "platform/Dispatcher.h"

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
// Work still queued when it is destroyed is dropped.
class QtDispatcher final : public Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;

    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    Async<void> RunAsync(DispatchPriority priority, std::function<void()> work) override;

private:
    void wake();
    void runQueued();

    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::mutex mutex_;
    std::deque<std::function<void()>> high_;
    std::deque<std::function<void()>> normal_;
    bool wakePending_ = false;
};

} // namespace korvane::platform
