#include "platform/qt/QtTimerFactory.h"

#include "platform/qt/QtOneShotTimer.h"

namespace korvane::platform {

std::unique_ptr<OneShotTimer> QtTimerFactory::CreateTimer()
{
    return std::make_unique<QtOneShotTimer>();
}

} // namespace korvane::platform
