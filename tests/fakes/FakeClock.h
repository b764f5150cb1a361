#pragma once

#include "platform/Timer.h"

#include <chrono>
#include <vector>

namespace korvane::fakes {

// Timers on a clock that moves only when the test says so. Outlives its timers.
class FakeClock final : public platform::TimerFactory {
public:
    FakeClock() = default;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    std::unique_ptr<platform::OneShotTimer> CreateTimer() override;

    // Moves time on, running each timer as it falls due, in the order they do.
    void advance(std::chrono::milliseconds by);

    std::chrono::milliseconds now() const { return now_; }

private:
    class Timer;

    std::chrono::milliseconds now_{0};
    std::vector<Timer*> timers_;
};

} // namespace korvane::fakes
