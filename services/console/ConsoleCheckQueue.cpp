#include "services/console/ConsoleCheckQueue.h"

#include "platform/Async.h"
#include "platform/ConsoleProbe.h"
#include "platform/Dispatcher.h"

#include <mutex>
#include <utility>

namespace KeServices::Console {

using korvane::platform::ConsoleAnswer;
using korvane::platform::DispatchPriority;
using korvane::platform::Dispatcher;

// What a probe's handler reaches the queue through. The queue closes it when
// it goes, so a late answer neither posts to the owner's dispatcher (which
// may be gone too) nor reaches the queue.
struct ConsoleCheckQueue::Gate {
    std::mutex mutex;
    Dispatcher* owner = nullptr;
    ConsoleCheckQueue* queue = nullptr;
};

ConsoleCheckQueue::ConsoleCheckQueue(std::shared_ptr<korvane::platform::ConsoleProbe> probe, Dispatcher& owner,
                                     Answered answered, std::size_t limit)
    : probe_(std::move(probe)), answered_(std::move(answered)), limit_(limit), gate_(std::make_shared<Gate>())
{
    gate_->owner = &owner;
    gate_->queue = this;
}

ConsoleCheckQueue::~ConsoleCheckQueue()
{
    std::lock_guard lock(gate_->mutex);
    gate_->owner = nullptr;
    gate_->queue = nullptr;
}

void ConsoleCheckQueue::request(const QString& address)
{
    if (running_.contains(address) || waitingSet_.contains(address))
        return;
    if (running() < limit_) {
        start(address);
        return;
    }
    waiting_.push_back(address);
    waitingSet_.insert(address);
}

void ConsoleCheckQueue::start(const QString& address)
{
    running_.insert(address);
    probe_->Check(address, ConsolePort, [gate = gate_, address](const ConsoleAnswer& answer) {
        std::lock_guard lock(gate->mutex);
        if (!gate->owner)
            return;
        gate->owner->RunAsync(DispatchPriority::Normal, [gate, address, answer] {
            ConsoleCheckQueue* queue = nullptr;
            {
                std::lock_guard lock(gate->mutex);
                queue = gate->queue;
            }
            // On the owner's thread, where the queue is destroyed too: it cannot go meanwhile.
            if (queue)
                queue->finished(address, answer);
        });
    });
}

void ConsoleCheckQueue::finished(const QString& address, const ConsoleAnswer& answer)
{
    running_.remove(address);
    while (running() < limit_ && !waiting_.empty()) {
        const QString next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingSet_.remove(next);
        start(next);
    }
    answered_(address, answer);
}

} // namespace KeServices::Console
