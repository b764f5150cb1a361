#pragma once

#include "platform/Launcher.h"

#include <vector>

namespace korvane::tests {

// Hands each address to the real launcher and keeps its answers, so a test
// can wait until a launch has finished. UI thread only.
class ObservedLauncher final : public platform::Launcher {
public:
    explicit ObservedLauncher(platform::Launcher& launcher) : launcher_(launcher) {}

    platform::Async<bool> LaunchUriAsync(const QUrl& uri) override;

    std::vector<bool> answers; // one per finished launch: whether a handler started

private:
    platform::Launcher& launcher_;
};

} // namespace korvane::tests
