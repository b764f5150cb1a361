#pragma once

#include "platform/Timer.h"

namespace korvane::platform {

// Timers on the Qt event loop of the thread that creates them.
class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<OneShotTimer> CreateTimer() override;
};

} // namespace korvane::platform
