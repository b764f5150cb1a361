#include "ui/PeriodicSearchChoice.h"

#include "platform/ChoiceBox.h"
#include "platform/SettingValues.h"
#include "ui/PeriodicSearch.h"

#include <algorithm>

namespace korvane::ui {

using platform::periodicSearchChoices;

PeriodicSearchChoice::PeriodicSearchChoice(platform::ChoiceBox& box, platform::Settings& settings,
                                           PeriodicSearch& search)
    : box_(box)
{
    // What the control shows is what runs, even for a value no choice offers.
    const auto stored = std::ranges::find(periodicSearchChoices, settings.PeriodicSearch());
    const auto shown = stored == periodicSearchChoices.end() ? periodicSearchChoices.begin() : stored;
    box_.SetSelectedIndex(static_cast<int>(shown - periodicSearchChoices.begin()));
    search.setInterval(*shown);
    box_.SetSelectionChanged([&settings, &search](int index) {
        if (index < 0 || index >= static_cast<int>(periodicSearchChoices.size()))
            return;
        const auto every = periodicSearchChoices[static_cast<std::size_t>(index)];
        // Picking the interval already running leaves its wait alone.
        if (every == search.interval())
            return;
        settings.SetPeriodicSearch(every);
        search.setInterval(every);
    });
}

PeriodicSearchChoice::~PeriodicSearchChoice()
{
    box_.SetSelectionChanged({});
}

} // namespace korvane::ui
