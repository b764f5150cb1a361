#pragma once

#include "platform/MessageDialog.h"

#include <vector>

namespace korvane::platform {
class Dispatcher;
}

namespace korvane::tests {

// Keeps every dialog open until the test chooses one of its commands.
class FakeDialogs final : public platform::MessageDialogs {
public:
    struct Shown {
        platform::MessageDialog dialog;
        platform::Dispatcher* shownOn; // the dispatcher of the showing thread
        platform::AsyncCompleter<platform::UICommand> completer;
    };

    platform::Async<platform::UICommand> ShowAsync(platform::MessageDialog dialog) override;

    // Chooses a command as a user would: its handler runs, then the show completes.
    void choose(std::size_t dialog, std::size_t command);
    // Closes it without a command (Escape, the close box): no handler runs.
    void dismiss(std::size_t dialog);

    std::vector<Shown> shown;
};

} // namespace korvane::tests
