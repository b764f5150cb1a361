#include "ui/SearchRound.h"

#include "platform/Timer.h"

namespace korvane::ui {

using KeServices::Common::PingReport;

SearchRound::SearchRound(platform::TimerFactory& timers) : timer_(timers.CreateTimer())
{
}

SearchRound::~SearchRound() = default;

void SearchRound::pingStarted()
{
    if (!running_)
        begin();
}

void SearchRound::pingFinished(const PingReport& report)
{
    // Also when the start went unseen: the finish alone tells a ping ran.
    if (!running_)
        begin();
    if (report.outcome == PingReport::Outcome::Sent) {
        asked_ = true;
        timer_->Start(SEARCH_TIME, [this] { end(); });
    } else if (!timer_->IsActive()) {
        end();
    }
}

void SearchRound::begin()
{
    running_ = true;
    asked_ = false;
    if (hooks_.started)
        hooks_.started();
}

void SearchRound::end()
{
    timer_->Stop();
    running_ = false;
    if (hooks_.ended)
        hooks_.ended(asked_);
}

} // namespace korvane::ui
