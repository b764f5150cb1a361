#pragma once

#include "services/common/PingReport.h"

#include <chrono>
#include <functional>
#include <memory>

namespace korvane::platform {
class OneShotTimer;
class TimerFactory;
} // namespace korvane::platform

namespace korvane::ui {

// The page's search as a span of time: it starts with a ping and ends
// SEARCH_TIME after the last ping that left the host finished; a ping started
// meanwhile belongs to the same search. A search whose pings all failed ends
// as its last ping finishes. Everything here runs on the UI thread.
class SearchRound {
public:
    static constexpr std::chrono::milliseconds SEARCH_TIME{3000};

    struct Hooks {
        std::function<void()> started;
        // `asked` is false when no ping of it left the host, so no device could have answered.
        std::function<void(bool asked)> ended;
    };

    explicit SearchRound(platform::TimerFactory& timers);
    ~SearchRound();

    SearchRound(const SearchRound&) = delete;
    SearchRound& operator=(const SearchRound&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void pingStarted();
    void pingFinished(const KeServices::Common::PingReport& report);

    bool running() const { return running_; }

private:
    void begin();
    void end();

    std::unique_ptr<platform::OneShotTimer> timer_;
    Hooks hooks_;
    bool running_ = false;
    bool asked_ = false;
};

} // namespace korvane::ui
