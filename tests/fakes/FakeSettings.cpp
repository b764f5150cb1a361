#include "tests/fakes/FakeSettings.h"

namespace korvane::fakes {

void FakeSettings::SetSorting(platform::SortOrder order)
{
    sorting = order;
    ++writes;
}

void FakeSettings::SetPeriodicSearch(std::chrono::minutes every)
{
    periodicSearch = every;
    ++writes;
}

void FakeSettings::SetHistoryEnabled(bool enabled)
{
    historyEnabled = enabled;
    ++writes;
}

} // namespace korvane::fakes
