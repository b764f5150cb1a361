#include "tests/update_e2e/CountingWorkerPool.h"

#include <utility>

namespace korvane::tests {

void CountingWorkerPool::post(std::function<void()> job)
{
    pool_.post([this, job = std::move(job)] {
        job();
        ++finished_;
    });
}

} // namespace korvane::tests
