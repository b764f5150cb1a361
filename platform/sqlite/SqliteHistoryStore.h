#pragma once

#include "platform/DeviceHistory.h"

#include <memory>
#include <span>
#include <vector>

namespace korvane::platform::sqlite {

class SqliteConnection;
class SqliteStatement;

// The history's reads and writes on an open file, on the caller's thread.
// Failures are raised as SqliteError; a failed write leaves the file as it was.
class SqliteHistoryStore {
public:
    struct Limits {
        int devicesPerSite = DeviceHistory::DEVICES_PER_SITE;
        int sites = DeviceHistory::SITES;
    };

    SqliteHistoryStore(SqliteConnection& connection, Limits limits);
    ~SqliteHistoryStore();

    // One transaction for them all.
    void record(std::span<const DeviceSighting> sightings);
    void setNote(std::int64_t deviceId, const QString& note);
    void nameSite(const SiteKey& site, const QString& name);
    SiteDevices devicesOf(const SiteKey& site, HistoryTime runStartedAt);
    void forgetSite(const SiteKey& site);

    // How many earlier addresses, and names, a device keeps.
    static constexpr int EARLIER_VALUES = 16;

private:
    struct Statements;

    void recordOne(const DeviceSighting& sighting, std::int64_t siteId);
    std::int64_t siteOf(const DeviceSighting& sighting);
    void keepEarlier(std::int64_t deviceId, int kind, const QString& value, HistoryTime changedAt);
    void keepWithinLimits(std::int64_t siteId);

    SqliteConnection& connection_;
    Limits limits_;
    std::unique_ptr<Statements> statements_;
    std::vector<KnownDevice> candidates_; // recordOne's, kept for its capacity
    bool saidDevicesDropped_ = false;
    bool saidSitesDropped_ = false;
};

} // namespace korvane::platform::sqlite
