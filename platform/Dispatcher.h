#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace korvane::platform {

template <class T> class Async;

enum class DispatchPriority { Normal, High };

// Runs work on one thread, one item at a time. High work runs before Normal
// work that is still waiting, whenever it was posted.
class Dispatcher {
public:
    virtual ~Dispatcher();

    // Safe from any thread. The result completes after the work has run; work
    // dropped unrun ends the coroutine awaiting it without resuming it.
    virtual Async<void> RunAsync(DispatchPriority priority, std::function<void()> work) = 0;

    // The dispatcher that owns the calling thread, or none (a worker thread).
    // Awaiting code started on such a thread continues on it.
    static Dispatcher* current();

protected:
    // A backend calls these on the thread it serves.
    static void makeCurrent(Dispatcher* dispatcher);
    static void releaseCurrent(Dispatcher* dispatcher);
    using Queue = std::deque<std::function<void()>>;
    // Drops the queued work, outside `mutex`, until none is left: dropped work
    // ends the coroutines waiting on it, and their frames' destructors may
    // queue more, which goes the same way.
    static void dropQueued(std::mutex& mutex, Queue& high, Queue& normal);
};

} // namespace korvane::platform
