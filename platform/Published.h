#pragma once

#include <memory>
#include <mutex>

namespace korvane::platform {

// The latest of a series of immutable values, replaced whole by one thread
// and read by any. A read takes a lock held only for a pointer copy, never
// for building a value. (libstdc++ 12's std::atomic<std::shared_ptr> would do
// the same, but releases the lock of its load with relaxed order, a race that
// ThreadSanitizer reports: google/sanitizers#1558. Use it once the compiler is
// newer.)
template <class T>
class Published {
public:
    std::shared_ptr<const T> load() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Installs `next` and gives back the value it replaced.
    std::shared_ptr<const T> exchange(std::shared_ptr<const T> next)
    {
        std::lock_guard lock(mutex_);
        value_.swap(next);
        return next;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

} // namespace korvane::platform
