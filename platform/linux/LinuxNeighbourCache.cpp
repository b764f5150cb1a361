#include "platform/linux/LinuxNeighbourCache.h"

#include "platform/Log.h"
#include "platform/linux/NeighbourMessage.h"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace korvane::platform {

namespace {

constexpr int DUMP_ATTEMPTS = 4;

std::uint64_t keyOf(std::uint32_t address, int interfaceIndex)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(interfaceIndex)) << 32) | address;
}

} // namespace

LinuxNeighbourCache::LinuxNeighbourCache() : notifications_(RTMGRP_NEIGH, "neighbour table")
{
    std::lock_guard lock(mutex_);
    resync();
}

void LinuxNeighbourCache::drain()
{
    std::lock_guard lock(mutex_);
    drainLocked();
}

bool LinuxNeighbourCache::resyncPending()
{
    std::lock_guard lock(mutex_);
    return resyncPending_;
}

std::optional<MacAddress> LinuxNeighbourCache::lookUp(std::uint32_t address, int interfaceIndex)
{
    std::lock_guard lock(mutex_);
    if (auto found = find(address, interfaceIndex))
        return found;
    drainLocked();
    return find(address, interfaceIndex);
}

std::optional<MacAddress> LinuxNeighbourCache::find(std::uint32_t address, int interfaceIndex) const
{
    const auto entry = entries_.find(keyOf(address, interfaceIndex));
    if (entry == entries_.end())
        return std::nullopt;
    return entry->second;
}

void LinuxNeighbourCache::drainLocked()
{
    if (resyncPending_)
        tryResync();
    notifications_.drain([this](const nlmsghdr& header) { apply(header); }, [this] { tryResync(); });
}

void LinuxNeighbourCache::tryResync()
{
    try {
        resync();
    } catch (const std::exception& error) {
        qCWarning(lcPlatform, "cannot read the neighbour table: %s", error.what());
        resyncPending_ = true;
    }
}

void LinuxNeighbourCache::resync()
{
    entries_.clear();
    ndmsg request{};
    request.ndm_family = AF_INET;
    // An interrupted dump is still right for every entry it gave; the
    // notifications queued meanwhile mend the rest.
    dumps_.dump(RTM_GETNEIGH, requestBody(request), DUMP_ATTEMPTS,
                [this](const nlmsghdr& header) { apply(header); }, [this] { entries_.clear(); });
    resyncPending_ = false;
}

void LinuxNeighbourCache::apply(const nlmsghdr& header)
{
    const auto message = parseNeighbourMessage(header);
    if (!message)
        return;
    const std::uint64_t key = keyOf(message->address, message->interfaceIndex);
    if (!message->linkAddress) {
        entries_.erase(key);
        return;
    }
    entries_[key] = *message->linkAddress;
}

} // namespace korvane::platform
