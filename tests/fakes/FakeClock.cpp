#include "tests/fakes/FakeClock.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace korvane::fakes {

class FakeClock::Timer final : public platform::OneShotTimer {
public:
    explicit Timer(FakeClock& clock) : clock_(clock) { clock_.timers_.push_back(this); }
    ~Timer() override { std::erase(clock_.timers_, this); }

    void Start(std::chrono::milliseconds delay, std::function<void()> handler) override
    {
        due_ = clock_.now_ + delay;
        handler_ = std::move(handler);
        active_ = true;
    }

    void Stop() override
    {
        active_ = false;
        handler_ = nullptr;
    }

    bool IsActive() const override { return active_; }

    std::chrono::milliseconds due() const { return due_; }

    void fire()
    {
        active_ = false;
        auto handler = std::exchange(handler_, nullptr);
        if (handler)
            handler();
    }

private:
    FakeClock& clock_;
    std::chrono::milliseconds due_{0};
    std::function<void()> handler_;
    bool active_ = false;
};

std::unique_ptr<platform::OneShotTimer> FakeClock::CreateTimer()
{
    return std::make_unique<Timer>(*this);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const auto until = now_ + by;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* timer : timers_) {
            if (timer->IsActive() && timer->due() <= until && (!next || timer->due() < next->due()))
                next = timer;
        }
        if (!next)
            break;
        now_ = std::max(now_, next->due());
        next->fire();
    }
    now_ = until;
}

} // namespace korvane::fakes
