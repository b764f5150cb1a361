#include "ui/SortChoice.h"

#include "platform/ChoiceBox.h"
#include "platform/Settings.h"

namespace korvane::ui {

using platform::SortOrder;

SortChoice::SortChoice(platform::ChoiceBox& box, platform::Settings& settings) : box_(box)
{
    box_.SetSelectedIndex(static_cast<int>(settings.Sorting()));
    box_.SetSelectionChanged([&settings](int index) {
        if (index < static_cast<int>(SortOrder::Arrival) || index > static_cast<int>(SortOrder::Interface))
            return;
        const auto order = static_cast<SortOrder>(index);
        if (order != settings.Sorting())
            settings.SetSorting(order);
    });
}

SortChoice::~SortChoice()
{
    box_.SetSelectionChanged({});
}

} // namespace korvane::ui
