#include "tests/fakes/FakeMessageDialogs.h"

#include <utility>

namespace korvane::fakes {

platform::Async<platform::UICommand> FakeMessageDialogs::ShowAsync(platform::MessageDialog dialog)
{
    shown.push_back(dialog);
    const bool chooses = answer >= 0 && static_cast<std::size_t>(answer) < dialog.Commands.size();
    platform::UICommand chosen = chooses ? dialog.Commands[static_cast<std::size_t>(answer)] : platform::UICommand{};
    return platform::Async<platform::UICommand>::completed(std::move(chosen));
}

} // namespace korvane::fakes
