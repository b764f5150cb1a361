#pragma once

#include "platform/NetworkInformation.h"

#include <memory>
#include <mutex>

namespace korvane::platform {

// The host's network as the kernel's routing netlink reports it, in the
// network namespace of the thread that constructs it.
//
// The internet connection profile is the interface that holds the IPv4
// default route of the main table (the lowest metric wins); its level is
// LocalAccess while that interface is up, has carrier and holds an IPv4
// address, otherwise None. The host names are the machine's host name, then
// every IPv4 address of every interface in interface order.
//
// Both answers are asked for once per received datagram and must be exact
// then, so a cache of links, addresses and default routes is kept current by
// netlink notifications, drained without blocking at every call (the kernel
// queues them before the change that caused them returns). A lost
// notification (ENOBUFS) or a change that removes routes silently (a link
// going down, an address removed) resyncs from a full dump. Safe to call from
// several threads.
class LinuxNetworkInformation final : public NetworkInformation {
public:
    struct Options {
        // Receive buffer of the notification socket; 0 keeps the system's.
        int notificationBufferBytes = 0;
    };

    // Throws std::system_error when netlink is not available.
    LinuxNetworkInformation();
    explicit LinuxNetworkInformation(Options options);
    ~LinuxNetworkInformation() override;

    LinuxNetworkInformation(const LinuxNetworkInformation&) = delete;
    LinuxNetworkInformation& operator=(const LinuxNetworkInformation&) = delete;

    std::optional<NetworkConnectivityLevel> GetInternetConnectionProfileLevel() override;
    std::vector<HostName> GetHostNames() override;

    struct Cache;

private:
    std::mutex mutex_;
    std::unique_ptr<Cache> cache_;
};

} // namespace korvane::platform
