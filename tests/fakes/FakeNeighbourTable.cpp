#include "tests/fakes/FakeNeighbourTable.h"

namespace korvane::fakes {

std::optional<platform::MacAddress> FakeNeighbourTable::LinkAddressOf(const QString& address, int interfaceIndex)
{
    ++lookups;
    std::lock_guard lock(mutex_);
    const auto found = entries_.find({address, interfaceIndex});
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

void FakeNeighbourTable::set(const QString& address, int interfaceIndex, platform::MacAddress mac)
{
    std::lock_guard lock(mutex_);
    entries_[{address, interfaceIndex}] = mac;
}

void FakeNeighbourTable::remove(const QString& address, int interfaceIndex)
{
    std::lock_guard lock(mutex_);
    entries_.erase({address, interfaceIndex});
}

} // namespace korvane::fakes
