#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace korvane::platform {
class OneShotTimer;
class TimerFactory;
} // namespace korvane::platform

namespace korvane::ui {

// Searches again every so often, each time as an ordinary refresh. A search
// the user starts restarts the wait, so two never follow each other closely.
// UI thread only.
class PeriodicSearch {
public:
    PeriodicSearch(platform::TimerFactory& timers, std::function<void()> refresh);
    ~PeriodicSearch();

    PeriodicSearch(const PeriodicSearch&) = delete;
    PeriodicSearch& operator=(const PeriodicSearch&) = delete;

    // Zero turns it off.
    void setInterval(std::chrono::minutes every);
    std::chrono::minutes interval() const { return every_; }

    // A search has just started by other means.
    void searched();

private:
    void wait();

    std::unique_ptr<platform::OneShotTimer> timer_;
    std::function<void()> refresh_;
    std::chrono::minutes every_{0};
};

} // namespace korvane::ui
