#include "services/console/ConsoleCheckQueue.h"

#include "platform/Async.h"
#include "platform/ConsoleProbe.h"
#include "platform/Dispatcher.h"

#include <mutex>
#include <utility>
#include <vector>

namespace KeServices::Console {

using korvane::platform::ConsoleAnswer;
using korvane::platform::DispatchPriority;
using korvane::platform::Dispatcher;

// What a probe's handler reaches the queue through. The queue closes it when
// it goes, so a late answer neither posts to the owner's dispatcher (which
// may be gone too) nor reaches the queue. Answers wait in it for the owner's
// thread: the first into an empty batch posts the one step that takes them
// all, so a burst of answers costs the owner one turn.
struct ConsoleCheckQueue::Gate {
    std::mutex mutex;
    Dispatcher* owner = nullptr;
    ConsoleCheckQueue* queue = nullptr;
    std::vector<std::pair<QString, ConsoleAnswer>> answers;

    void deliver();
};

void ConsoleCheckQueue::Gate::deliver()
{
    std::vector<std::pair<QString, ConsoleAnswer>> taken;
    {
        std::lock_guard lock(mutex);
        taken.swap(answers);
    }
    for (const auto& [address, answer] : taken) {
        ConsoleCheckQueue* current = nullptr;
        {
            std::lock_guard lock(mutex);
            current = queue;
        }
        // On the owner's thread, where the queue is destroyed too: it cannot
        // go during one answer, but an answer's handler may end it.
        if (!current)
            return;
        current->finished(address, answer);
    }
}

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
        gate->answers.emplace_back(address, answer);
        if (gate->answers.size() == 1)
            gate->owner->RunAsync(DispatchPriority::Normal, [gate] { gate->deliver(); });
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
