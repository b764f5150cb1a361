#pragma once

#include "platform/MacAddress.h"
#include "platform/linux/NetlinkConversation.h"
#include "platform/linux/NetlinkNotifications.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

struct nlmsghdr;

namespace korvane::platform {

// The kernel's IPv4 neighbour table, read whole once and then kept current
// by its netlink notifications, in the network namespace of the thread that
// constructs it. Apart from the network's other notifications, so that the
// churn of a busy neighbour table neither republishes the network snapshot
// nor forces the links and routes to be read again. Safe from any thread.
class LinuxNeighbourCache {
public:
    // Throws std::system_error when netlink is not available.
    LinuxNeighbourCache();

    LinuxNeighbourCache(const LinuxNeighbourCache&) = delete;
    LinuxNeighbourCache& operator=(const LinuxNeighbourCache&) = delete;

    // Readable when notifications are queued.
    int notificationSocket() const { return notifications_.socket(); }

    // Applies every queued notification without blocking.
    void drain();

    // Whether a full read failed and is to be tried again soon.
    bool resyncPending();

    // The entry's address; on a miss, looks again after what is queued, so an
    // entry that the kernel made before this call is found.
    std::optional<MacAddress> lookUp(std::uint32_t address, int interfaceIndex);

private:
    void drainLocked();
    void tryResync();
    void resync();
    void apply(const nlmsghdr& header);
    std::optional<MacAddress> find(std::uint32_t address, int interfaceIndex) const;

    std::mutex mutex_;
    NetlinkNotifications notifications_;
    NetlinkConversation dumps_;
    bool resyncPending_ = false;
    std::unordered_map<std::uint64_t, MacAddress> entries_; // by interface index and address
};

} // namespace korvane::platform
