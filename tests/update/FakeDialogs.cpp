#include "tests/update/FakeDialogs.h"

#include "platform/Dispatcher.h"

#include <utility>

namespace korvane::tests {

platform::Async<platform::UICommand> FakeDialogs::ShowAsync(platform::MessageDialog dialog)
{
    auto [async, completer] = platform::Async<platform::UICommand>::create();
    shown.push_back({std::move(dialog), platform::Dispatcher::current(), completer});
    return async;
}

void FakeDialogs::choose(std::size_t dialog, std::size_t command)
{
    const platform::UICommand chosen = shown.at(dialog).dialog.Commands.at(command);
    if (chosen.Invoked)
        chosen.Invoked(chosen);
    shown.at(dialog).completer.complete(chosen);
}

void FakeDialogs::dismiss(std::size_t dialog)
{
    shown.at(dialog).completer.complete(platform::UICommand{});
}

} // namespace korvane::tests
