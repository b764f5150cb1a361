#include "ui/PeriodicSearch.h"

#include "platform/Timer.h"

namespace korvane::ui {

PeriodicSearch::PeriodicSearch(platform::TimerFactory& timers, std::function<void()> refresh)
    : timer_(timers.CreateTimer())
    , refresh_(std::move(refresh))
{
}

PeriodicSearch::~PeriodicSearch() = default;

void PeriodicSearch::setInterval(std::chrono::minutes every)
{
    every_ = every;
    wait();
}

void PeriodicSearch::searched()
{
    wait();
}

void PeriodicSearch::wait()
{
    if (every_ <= std::chrono::minutes{0}) {
        timer_->Stop();
        return;
    }
    timer_->Start(every_, [this] {
        // Waits again first: the refresh reports its own start through searched().
        wait();
        refresh_();
    });
}

} // namespace korvane::ui
