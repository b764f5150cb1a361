#pragma once

#include "platform/MessageDialog.h"

#include <vector>

namespace korvane::fakes {

// Records every dialog and answers it at once with the command at `answer`
// (the first unless told), without running that command's handler; an answer
// no command has closes the dialog without a choice, as Escape does. One
// thread only.
class FakeMessageDialogs final : public platform::MessageDialogs {
public:
    platform::Async<platform::UICommand> ShowAsync(platform::MessageDialog dialog) override;

    std::vector<platform::MessageDialog> shown;
    int answer = 0;
};

} // namespace korvane::fakes
