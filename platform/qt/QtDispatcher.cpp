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
#include <unistd.h>

namespace korvane::platform {

namespace {

constexpr std::chrono::milliseconds Slice{8};

} // namespace

QtDispatcher::QtDispatcher()
{
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd for the UI dispatcher");
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { runQueued(); });
    makeCurrent(this);
}

QtDispatcher::~QtDispatcher()
{
    releaseCurrent(this);
    notifier_.reset();
    ::close(wakeFd_);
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
    {
        std::lock_guard lock(mutex_);
        (priority == DispatchPriority::High ? high_ : normal_).push_back(std::move(item));
        mustWake = !wakePending_;
        wakePending_ = true;
    }
    if (mustWake)
        wake();
    return async;
}

void QtDispatcher::wake()
{
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) != sizeof one)
        qCWarning(lcPlatform, "waking the UI dispatcher failed: %s", std::strerror(errno));
}

void QtDispatcher::runQueued()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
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
                return;
            work = std::move(queue.front());
            queue.pop_front();
        }
        work();
    }
    // Work queued meanwhile runs on the next wake, after the loop's own events.
    std::lock_guard lock(mutex_);
    if ((high_.empty() && normal_.empty()) || wakePending_)
        return;
    wakePending_ = true;
    wake();
}

} // namespace korvane::platform
