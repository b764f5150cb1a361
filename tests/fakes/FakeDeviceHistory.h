#pragma once

#include "platform/DeviceHistory.h"

#include <mutex>
#include <utility>
#include <vector>

namespace korvane::fakes {

// A history that keeps what it is told in memory and answers at once, on the
// caller's thread, from what the test put in `devices`. Safe from any thread.
class FakeDeviceHistory final : public platform::DeviceHistory {
public:
    void SetStateChanged(StateHandler handler) override;
    void record(platform::DeviceSighting sighting) override;
    void record(std::vector<platform::DeviceSighting> sightings) override;
    void setNote(std::int64_t deviceId, QString note) override;
    void nameSite(platform::SiteKey site, QString name) override;
    void devicesOf(platform::SiteKey site, platform::HistoryTime runStartedAt,
                   std::function<void(platform::SiteDevices)> done) override;
    void forgetSite(platform::SiteKey site) override;
    void erase() override;
    void whenWritten(std::function<void()> done) override;

    // Tells the subscriber, as a full disk would.
    void changeState(platform::HistoryState state);

    std::vector<platform::DeviceSighting> sightings() const;
    std::vector<platform::SiteKey> forgotten() const;
    bool erased() const;
    std::vector<platform::SiteKey> asked() const; // the sites devicesOf was asked for, in order

    platform::SiteDevices devices; // what devicesOf answers
    // What it answers for these sites instead.
    std::vector<std::pair<platform::SiteKey, platform::SiteDevices>> bySite;

private:
    mutable std::mutex mutex_;
    platform::HistoryState state_;
    StateHandler handler_;
    std::vector<platform::DeviceSighting> sightings_;
    std::vector<platform::SiteKey> forgotten_;
    std::vector<platform::SiteKey> asked_;
    bool erased_ = false;
};

} // namespace korvane::fakes
