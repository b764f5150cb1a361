#pragma once

#include "platform/Settings.h"

namespace korvane::fakes {

// Settings held in memory, starting at the defaults. One thread only.
class FakeSettings final : public platform::Settings {
public:
    platform::SortOrder Sorting() const override { return sorting; }
    void SetSorting(platform::SortOrder order) override;
    std::chrono::minutes PeriodicSearch() const override { return periodicSearch; }
    void SetPeriodicSearch(std::chrono::minutes every) override;
    bool HistoryEnabled() const override { return historyEnabled; }
    void SetHistoryEnabled(bool enabled) override;

    platform::SortOrder sorting = platform::SortOrder::Arrival;
    std::chrono::minutes periodicSearch{0};
    bool historyEnabled = true;
    int writes = 0;
};

} // namespace korvane::fakes
