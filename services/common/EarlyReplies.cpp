#include "services/common/EarlyReplies.h"

#include "platform/Log.h"

#include <utility>

namespace KeServices::Common {

bool EarlyReplies::hold(const QString& ip, const QString& name, const QString& interfaceName)
{
    if (!holding_.load(std::memory_order_acquire))
        return false;
    const std::lock_guard lock(mutex_);
    // The hand-over may have ended since the look above.
    if (!holding_.load(std::memory_order_relaxed))
        return false;
    const auto text = static_cast<std::size_t>(name.size());
    if (held_.size() >= MAX_REPLIES || heldText_ + text > MAX_TEXT) {
        if (!std::exchange(toldDropped_, true))
            qCWarning(lcDiscovery, "dropped reply from %s and any more beyond %zu before anybody listens",
                      qUtf8Printable(ip), held_.size());
        return true;
    }
    held_.push_back({ip, name, interfaceName});
    heldText_ += text;
    return true;
}

void EarlyReplies::handOver(const Deliver& deliver)
{
    {
        const std::lock_guard lock(mutex_);
        if (handingOver_ || !holding_.load(std::memory_order_relaxed))
            return;
        handingOver_ = true;
    }
    for (;;) {
        std::vector<Reply> batch;
        {
            const std::lock_guard lock(mutex_);
            if (held_.empty()) {
                // Under the lock: a reply is either in a batch or delivered by
                // its own thread after this, never both and never neither.
                holding_.store(false, std::memory_order_release);
                handingOver_ = false;
                return;
            }
            batch.swap(held_);
            heldText_ = 0;
        }
        try {
            for (const Reply& reply : batch)
                deliver(reply.ip, reply.name, reply.interfaceName);
        } catch (...) {
            // A subscriber that throws loses the rest of the held replies,
            // not every later one.
            const std::lock_guard lock(mutex_);
            held_.clear();
            holding_.store(false, std::memory_order_release);
            handingOver_ = false;
            throw;
        }
    }
}

} // namespace KeServices::Common
