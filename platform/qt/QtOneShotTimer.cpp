#include "platform/qt/QtOneShotTimer.h"

#include <utility>

namespace korvane::platform {

QtOneShotTimer::QtOneShotTimer()
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Taken out first: the handler may start the timer again.
        auto handler = std::exchange(handler_, nullptr);
        if (handler)
            handler();
    });
}

void QtOneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> handler)
{
    handler_ = std::move(handler);
    timer_.start(delay);
}

void QtOneShotTimer::Stop()
{
    timer_.stop();
    handler_ = nullptr;
}

bool QtOneShotTimer::IsActive() const
{
    return timer_.isActive();
}

} // namespace korvane::platform
