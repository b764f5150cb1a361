#pragma once

#include "platform/Timer.h"

#include <QTimer>

namespace korvane::platform {

// A single-shot QTimer on the event loop of the thread that made it.
class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer();

    void Start(std::chrono::milliseconds delay, std::function<void()> handler) override;
    void Stop() override;
    bool IsActive() const override;

private:
    QTimer timer_;
    std::function<void()> handler_;
};

} // namespace korvane::platform
