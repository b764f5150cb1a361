#pragma once

#include "platform/linux/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <vector>

struct nlmsghdr;

namespace korvane::platform {

// The kernel's routing netlink notifications of some multicast groups, in the
// network namespace of the thread that constructs it, read without blocking.
// Not safe from several threads at once.
class NetlinkNotifications {
public:
    // `label` names what they tell of in the log ("neighbour table"); `receiveBufferBytes` 0 keeps the
    // system's. Throws std::system_error when netlink is not available.
    NetlinkNotifications(unsigned groups, const char* label, int receiveBufferBytes = 0);

    // Readable when notifications are queued.
    int socket() const { return socket_.get(); }

    // Hands every queued message from the kernel to `each`. When the kernel
    // dropped some for want of room (ENOBUFS), what is still queued is older
    // than a full read and would undo it: it is thrown away, `lost` is called
    // (to read everything again) and reading goes on.
    void drain(const std::function<void(const nlmsghdr&)>& each, const std::function<void()>& lost);

private:
    void discardQueued();

    UniqueFd socket_;
    const char* label_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace korvane::platform
