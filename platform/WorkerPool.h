#pragma once

#include <functional>

namespace korvane::platform {

// Runs jobs on threads of its own, never on the caller's. Destroying the pool
// waits until every job posted to it has run.
class WorkerPool {
public:
    virtual ~WorkerPool() = default;

    // Safe from any thread.
    virtual void post(std::function<void()> job) = 0;
};

} // namespace korvane::platform
