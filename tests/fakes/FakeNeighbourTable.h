#pragma once

#include "platform/NeighbourTable.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace korvane::fakes {

// A neighbour table holding what the test puts in; safe from any thread.
class FakeNeighbourTable final : public platform::NeighbourTable {
public:
    std::optional<platform::MacAddress> LinkAddressOf(const QString& address, int interfaceIndex) override;

    void set(const QString& address, int interfaceIndex, platform::MacAddress mac);
    void remove(const QString& address, int interfaceIndex);

    std::atomic<int> lookups = 0;

private:
    std::mutex mutex_;
    std::map<std::pair<QString, int>, platform::MacAddress> entries_;
};

} // namespace korvane::fakes
