#include "platform/qt/QtDispatcher.h"

#include "platform/Async.h"
#include "platform/Log.h"

#include <QSocketNotifier>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

// The longest one wake runs queued work.
constexpr std::chrono::milliseconds Slice{8};
// The shortest gap between two wakes that work from other threads causes:
// one frame. What they bring shows at the list's pace anyway, and each wake
// costs the loop a sleep and a wake-up.
constexpr std::chrono::milliseconds Gap{16};

} // namespace

QtDispatcher::QtDispatcher()
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd for the UI dispatcher");
    // steady_clock is CLOCK_MONOTONIC on Linux.
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timerFd_ < 0) {
        const int error = errno;
        ::close(wakeFd_);
        throw std::system_error(error, std::generic_category(), "timerfd for the UI dispatcher");
    }
    // One wake is armed at a time, so only the descriptor that fired needs
    // clearing; should both fire, the other's run finds the queue as it is.
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { runQueued(wakeFd_); });
    timerNotifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
    QObject::connect(timerNotifier_.get(), &QSocketNotifier::activated, timerNotifier_.get(),
                     [this] { runQueued(timerFd_); });
    makeCurrent(this);
}

QtDispatcher::~QtDispatcher()
{
    dropQueued(mutex_, high_, normal_);
    releaseCurrent(this);
    notifier_.reset();
    timerNotifier_.reset();
    ::close(wakeFd_);
    ::close(timerFd_);
}

Async<void> QtDispatcher::RunAsync(DispatchPriority priority, std::function<void()> work)
{
    auto [async, completer] = Async<void>::create();
    auto item = [work = std::move(work), completer] {
        try {
            work();
        } catch (...) {
            // An exception must not unwind through the event loop: it goes to the awaiter.
            qCWarning(lcPlatform, "dispatched work ended by an exception");
            completer.fail(std::current_exception());
            return;
        }
        completer.complete();
    };
    bool mustWake = false;
    std::chrono::steady_clock::time_point wakeAfter;
    {
        std::lock_guard lock(mutex_);
        (priority == DispatchPriority::High ? high_ : normal_).push_back(std::move(item));
        mustWake = !wakePending_;
        wakePending_ = true;
        wakeAfter = lastRunEnded_ + Gap;
    }
    if (!mustWake)
        return async;
    if (current() != this && std::chrono::steady_clock::now() < wakeAfter)
        wakeAt(wakeAfter);
    else
        wake();
    return async;
}

void QtDispatcher::wake()
{
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) != sizeof one)
        qCWarning(lcPlatform, "waking the UI dispatcher failed: %s", std::strerror(errno));
}

void QtDispatcher::wakeAt(std::chrono::steady_clock::time_point when)
{
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(since / 1'000'000'000);
    at.it_value.tv_nsec = static_cast<long>(since % 1'000'000'000);
    if (::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &at, nullptr) != 0) {
        qCWarning(lcPlatform, "arming the UI dispatcher's timer failed: %s", std::strerror(errno));
        wake();
    }
}

void QtDispatcher::runQueued(int fired)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto cleared = ::read(fired, &count, sizeof count);
    std::size_t budget = 0;
    {
        std::lock_guard lock(mutex_);
        wakePending_ = false;
        budget = high_.size() + normal_.size();
    }
    // A slice long enough to drain a burst, short enough to leave the loop a
    // frame, input and a quit request while a flood outpaces the work.
    const auto sliceEnd = std::chrono::steady_clock::now() + Slice;
    for (; budget > 0 && std::chrono::steady_clock::now() < sliceEnd; --budget) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            auto& queue = !high_.empty() ? high_ : normal_;
            if (queue.empty())
                break;
            work = std::move(queue.front());
            queue.pop_front();
        }
        work();
    }
    // Work queued meanwhile runs on the next wake, after the loop's own events.
    std::lock_guard lock(mutex_);
    lastRunEnded_ = std::chrono::steady_clock::now();
    if ((high_.empty() && normal_.empty()) || wakePending_)
        return;
    wakePending_ = true;
    wake();
}

} // namespace korvane::platform
