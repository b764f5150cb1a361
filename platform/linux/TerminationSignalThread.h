#pragma once

#include <functional>
#include <thread>

namespace korvane::platform {

// SIGINT and SIGTERM for a program without a window: the constructor blocks
// them in the calling thread and a thread of its own waits for them and calls
// onSignal there, once per signal. Construct it before any other thread, so
// that every thread inherits the mask and none is interrupted.
class TerminationSignalThread {
public:
    explicit TerminationSignalThread(std::function<void(int signal)> onSignal);
    ~TerminationSignalThread();

    TerminationSignalThread(const TerminationSignalThread&) = delete;
    TerminationSignalThread& operator=(const TerminationSignalThread&) = delete;

private:
    std::thread waiter_;
};

} // namespace korvane::platform
