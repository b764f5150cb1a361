#pragma once

#include "platform/MessageDialog.h"

#include <vector>

namespace korvane::fakes {

// Records every dialog and answers it at once with its first command, without
// running that command's handler. One thread only.
class FakeMessageDialogs final : public platform::MessageDialogs {
public:
    platform::Async<platform::UICommand> ShowAsync(platform::MessageDialog dialog) override;

    std::vector<platform::MessageDialog> shown;
};

} // namespace korvane::fakes
