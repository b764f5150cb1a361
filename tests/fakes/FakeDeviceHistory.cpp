#include "tests/fakes/FakeDeviceHistory.h"

namespace korvane::fakes {

using platform::DeviceSighting;
using platform::HistoryState;
using platform::SiteKey;

void FakeDeviceHistory::SetStateChanged(StateHandler handler)
{
    HistoryState state;
    {
        std::lock_guard lock(mutex_);
        handler_ = handler;
        state = state_;
    }
    if (handler)
        handler(state);
}

void FakeDeviceHistory::record(DeviceSighting sighting)
{
    std::lock_guard lock(mutex_);
    if (state_.writes())
        sightings_.push_back(std::move(sighting));
}

void FakeDeviceHistory::record(std::vector<DeviceSighting> sightings)
{
    for (DeviceSighting& sighting : sightings)
        record(std::move(sighting));
}

void FakeDeviceHistory::setNote(std::int64_t deviceId, QString note)
{
    std::lock_guard lock(mutex_);
    for (platform::KnownDevice& device : devices.devices) {
        if (device.id == deviceId)
            device.note = note.left(NOTE_LIMIT);
    }
}

void FakeDeviceHistory::nameSite(SiteKey, QString name)
{
    std::lock_guard lock(mutex_);
    devices.siteName = std::move(name);
}

void FakeDeviceHistory::devicesOf(SiteKey site, platform::HistoryTime, std::function<void(platform::SiteDevices)> done)
{
    platform::SiteDevices answer;
    {
        std::lock_guard lock(mutex_);
        answer = devices;
        for (const auto& [key, other] : bySite) {
            if (key == site)
                answer = other;
        }
        asked_.push_back(std::move(site));
    }
    done(std::move(answer));
}

void FakeDeviceHistory::forgetSite(SiteKey site)
{
    std::lock_guard lock(mutex_);
    forgotten_.push_back(std::move(site));
}

void FakeDeviceHistory::erase()
{
    {
        std::lock_guard lock(mutex_);
        erased_ = true;
    }
    changeState({HistoryState::Kind::Erased, {}, {}});
}

void FakeDeviceHistory::whenWritten(std::function<void()> done)
{
    done();
}

void FakeDeviceHistory::changeState(HistoryState state)
{
    StateHandler handler;
    {
        std::lock_guard lock(mutex_);
        state_ = state;
        handler = handler_;
    }
    if (handler)
        handler(state);
}

std::vector<DeviceSighting> FakeDeviceHistory::sightings() const
{
    std::lock_guard lock(mutex_);
    return sightings_;
}

std::vector<SiteKey> FakeDeviceHistory::forgotten() const
{
    std::lock_guard lock(mutex_);
    return forgotten_;
}

std::vector<SiteKey> FakeDeviceHistory::asked() const
{
    std::lock_guard lock(mutex_);
    return asked_;
}

bool FakeDeviceHistory::erased() const
{
    std::lock_guard lock(mutex_);
    return erased_;
}

} // namespace korvane::fakes
