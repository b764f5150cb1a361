#include "support/testbed/NamespaceThread.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvane::testbed {

NamespaceThread::NamespaceThread(const std::string& netns)
{
    auto done = entered_.get_future();
    thread_ = std::thread([this, netns] { run(netns); });
    try {
        done.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

NamespaceThread::~NamespaceThread()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NamespaceThread::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void NamespaceThread::run(const std::string& netns)
{
    const int target = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (target < 0 || ::setns(target, CLONE_NEWNET) < 0) {
        const int error = errno;
        if (target >= 0)
            ::close(target);
        entered_.set_exception(std::make_exception_ptr(
            std::system_error(error, std::generic_category(), "enter network namespace " + netns)));
        return;
    }
    ::close(target);
    entered_.set_value();

    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !work_.empty(); });
        if (work_.empty())
            return;
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

} // namespace korvane::testbed
