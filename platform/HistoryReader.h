#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

#include <optional>

namespace korvane::platform {

// The device history as a reader that never writes, for korvane-scan.
class HistoryReader {
public:
    virtual ~HistoryReader() = default;

    // The device with this MAC address (the one at this address, else the one
    // seen last, as each site keeps its own), else the one last seen at this
    // address on this link, on any site; nothing when the history does not know it.
    // Its earlier values are left out.
    virtual std::optional<KnownDevice> find(const std::optional<MacAddress>& mac, const QString& address,
                                            const QString& interfaceName) = 0;
};

} // namespace korvane::platform
