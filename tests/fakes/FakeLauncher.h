#pragma once

#include "platform/Launcher.h"

#include <QUrl>

#include <vector>

namespace korvane::fakes {

// Records every address and answers with `result` (a handler started, by
// default). One thread only.
class FakeLauncher final : public platform::Launcher {
public:
    platform::Async<bool> LaunchUriAsync(const QUrl& uri) override;

    std::vector<QUrl> launched;
    bool result = true;
};

} // namespace korvane::fakes
