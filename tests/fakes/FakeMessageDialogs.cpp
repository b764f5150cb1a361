#include "tests/fakes/FakeMessageDialogs.h"

#include <utility>

namespace korvane::fakes {

platform::Async<platform::UICommand> FakeMessageDialogs::ShowAsync(platform::MessageDialog dialog)
{
    shown.push_back(dialog);
    platform::UICommand chosen = dialog.Commands.empty() ? platform::UICommand{} : dialog.Commands.front();
    return platform::Async<platform::UICommand>::completed(std::move(chosen));
}

} // namespace korvane::fakes
