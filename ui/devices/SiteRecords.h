#pragma once

#include "platform/DeviceHistory.h"

#include <QHash>
#include <QMultiHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace korvane::ui {

// One site's remembered devices, as the history last read them, indexed by
// MAC address and by address and link, so that a row finds its record by the
// rule the history writes by.
class SiteRecords {
public:
    // Indexes `devices`, which must stay as they are until the next read.
    void read(const std::vector<platform::KnownDevice>& devices);
    void clear();

    // The record of the device that answers from `address` on `link` with
    // `mac` (none while the neighbour table has not told it) in the run that
    // began at `runStartedAt`, by index into devices(); none for a device new
    // to the site.
    std::optional<std::size_t> match(const std::optional<platform::MacAddress>& mac, const QString& address,
                                     const QString& link, platform::HistoryTime runStartedAt) const;

private:
    // Two of a MAC's records tell one address from several, which is all the
    // rule asks of them; all of them would make each of a host's many
    // aliases cost their count.
    struct OfMac {
        std::size_t first = 0;
        std::optional<std::size_t> second;
    };

    const std::vector<platform::KnownDevice>* devices_ = nullptr;
    QHash<quint64, OfMac> byMac_;
    QMultiHash<std::pair<quint64, QString>, std::size_t> byMacAndAddress_;
    QMultiHash<QString, std::size_t> byPlace_;
};

} // namespace korvane::ui
