#pragma once

#include "platform/NetworkInformation.h"
#include "platform/Published.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane::fakes {

// A host whose network view is whatever the test sets. Set the fields on one
// thread, then publish() before other threads read them; the snapshot is
// built only then, as a backend does on a change.
class FakeNetworkInformation final : public platform::NetworkInformation {
public:
    // One interface, eth0 (index 2) with 10.0.0.5, that carries a broadcast;
    // no internet connection profile and no host names.
    FakeNetworkInformation();
    FakeNetworkInformation(std::optional<platform::NetworkConnectivityLevel> level,
                           std::vector<platform::HostName> hostNames);

    std::optional<platform::NetworkConnectivityLevel> GetInternetConnectionProfileLevel() override;
    std::vector<platform::HostName> GetHostNames() override;
    std::shared_ptr<const platform::NetworkSnapshot> GetSnapshot() override;
    void SetAddressAdded(InterfaceHandler handler) override;

    // Makes the fields what GetSnapshot gives.
    void publish();
    // Raises the address-added handler on the calling thread, as the backend's thread would.
    void raiseAddressAdded(const platform::NetworkInterface& networkInterface);
    bool hasAddressAddedHandler() const;

    // Nothing means there is no internet connection profile.
    std::optional<platform::NetworkConnectivityLevel> level;
    std::vector<platform::HostName> hostNames;
    std::vector<platform::NetworkInterface> interfaces;
    // How often a snapshot was taken: outlives a service, so it shows whether one still ran.
    std::atomic<int> snapshotReads = 0;

private:
    platform::Published<platform::NetworkSnapshot> snapshot_;
    mutable std::mutex handlerMutex_;
    InterfaceHandler addressAdded_;
};

// An interface that carries a broadcast.
platform::NetworkInterface broadcastInterface(int index, QString name, std::vector<QString> addresses);

} // namespace korvane::fakes
