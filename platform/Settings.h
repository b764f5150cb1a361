#pragma once

#include <chrono>

namespace korvane::platform {

// The order of the device list. Arrival is the order the devices answered in;
// Interface is the link a device answers on.
enum class SortOrder { Arrival, Name, Address, Model, Interface };

// The user's choices that outlive a run. Reads never fail: a missing or
// unusable stored value reads as its default. UI thread only.
class Settings {
public:
    virtual ~Settings() = default;

    virtual SortOrder Sorting() const = 0; // default Arrival
    virtual void SetSorting(SortOrder order) = 0;

    // Zero is off, the default; else one of periodicSearchChoices.
    virtual std::chrono::minutes PeriodicSearch() const = 0;
    virtual void SetPeriodicSearch(std::chrono::minutes every) = 0;

    virtual bool HistoryEnabled() const = 0; // default true
    virtual void SetHistoryEnabled(bool enabled) = 0;
};

} // namespace korvane::platform
