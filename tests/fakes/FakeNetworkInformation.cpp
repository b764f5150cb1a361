#include "tests/fakes/FakeNetworkInformation.h"

#include <utility>

namespace korvane::fakes {

platform::NetworkInterface broadcastInterface(int index, QString name, std::vector<QString> addresses)
{
    platform::NetworkInterface entry;
    entry.index = index;
    entry.name = std::move(name);
    entry.up = entry.running = entry.broadcast = true;
    entry.addresses = std::move(addresses);
    return entry;
}

FakeNetworkInformation::FakeNetworkInformation()
    : interfaces{broadcastInterface(2, QStringLiteral("eth0"), {QStringLiteral("10.0.0.5")})}
{
    publish();
}

FakeNetworkInformation::FakeNetworkInformation(std::optional<platform::NetworkConnectivityLevel> level,
                                               std::vector<platform::HostName> hostNames)
    : level(level), hostNames(std::move(hostNames)),
      interfaces{broadcastInterface(2, QStringLiteral("eth0"), {QStringLiteral("10.0.0.5")})}
{
    publish();
}

std::optional<platform::NetworkConnectivityLevel> FakeNetworkInformation::GetInternetConnectionProfileLevel()
{
    return level;
}

std::vector<platform::HostName> FakeNetworkInformation::GetHostNames()
{
    return hostNames;
}

std::shared_ptr<const platform::NetworkSnapshot> FakeNetworkInformation::GetSnapshot()
{
    snapshotReads.fetch_add(1);
    return snapshot_.load();
}

void FakeNetworkInformation::publish()
{
    auto next = std::make_shared<platform::NetworkSnapshot>();
    next->level = level;
    next->addressNames = hostNames;
    next->interfaces = interfaces;
    snapshot_.exchange(std::move(next));
}

void FakeNetworkInformation::SetAddressAdded(InterfaceHandler handler)
{
    std::lock_guard lock(handlerMutex_);
    addressAdded_ = std::move(handler);
}

void FakeNetworkInformation::raiseAddressAdded(const platform::NetworkInterface& networkInterface)
{
    std::lock_guard lock(handlerMutex_);
    if (addressAdded_)
        addressAdded_(networkInterface);
}

bool FakeNetworkInformation::hasAddressAddedHandler() const
{
    std::lock_guard lock(handlerMutex_);
    return static_cast<bool>(addressAdded_);
}

} // namespace korvane::fakes
