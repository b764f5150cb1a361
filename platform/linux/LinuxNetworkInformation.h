#pragma once

#include "platform/NeighbourTable.h"
#include "platform/NetworkInformation.h"
#include "platform/Published.h"

#include <memory>
#include <mutex>
#include <thread>

namespace korvane::platform {

class LinuxNeighbourCache;

// The host's network as the kernel's routing netlink reports it, in the
// network namespace of the thread that constructs it.
//
// The internet connection profile is the interface that holds the IPv4
// default route of the main table (the lowest metric wins); its level is
// LocalAccess while that interface is up, has carrier and holds an IPv4
// address, otherwise None. The host names are the machine's host name, then
// every IPv4 address of every interface in interface order.
//
// A cache of links, addresses and default routes is kept current by netlink
// notifications. A thread of its own waits for them and publishes a new
// immutable snapshot after each batch, so GetSnapshot (asked once per received
// datagram) makes no system call and copies no snapshot; it follows a change as
// soon as that thread has woken. GetHostNames and
// GetInternetConnectionProfileLevel also read what is queued first, so they
// are exact at the moment of the call (the kernel queues a notification
// before the change that caused it returns). A lost notification (ENOBUFS) or
// a change that removes routes silently (a link going down, an address
// removed) resyncs from a full dump. Safe to call from several threads; the
// address-added handler runs on whichever of them saw the change.
//
// It is also the host's neighbour table, read the same way on the same
// thread (LinuxNeighbourCache): a lookup that misses reads what is queued
// first, so an entry the kernel made before the call is found.
class LinuxNetworkInformation final : public NetworkInformation, public NeighbourTable {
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
    std::shared_ptr<const NetworkSnapshot> GetSnapshot() override;
    void SetAddressAdded(InterfaceHandler handler) override;
    std::optional<MacAddress> LinkAddressOf(const QString& address, int interfaceIndex) override;

    struct Cache;

private:
    void watch();
    // Applies what is queued; publishes and raises the handler when it changed
    // anything. May leave `lock` unlocked. `settled` as for Cache::drain.
    void drainAndPublish(std::unique_lock<std::mutex>& lock, bool settled);

    std::mutex mutex_;
    std::unique_ptr<Cache> cache_;
    std::unique_ptr<LinuxNeighbourCache> neighbours_;
    Published<NetworkSnapshot> snapshot_;
    std::mutex handlerMutex_;
    InterfaceHandler addressAdded_;
    int stop_ = -1;
    std::thread watcher_;
};

} // namespace korvane::platform
