#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace korvane::platform {

// A one-shot timer on the thread that made it (the UI thread).
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;

    // Runs the handler once, on the timer's thread, after the delay. Starting
    // again while it waits replaces the earlier start.
    virtual void Start(std::chrono::milliseconds delay, std::function<void()> handler) = 0;

    // Drops a waiting start; the handler does not run.
    virtual void Stop() = 0;

    virtual bool IsActive() const = 0;
};

// Makes the timers of the calling thread.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<OneShotTimer> CreateTimer() = 0;
};

} // namespace korvane::platform
