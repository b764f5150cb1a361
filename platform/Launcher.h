#pragma once

#include "platform/Async.h"

class QUrl;

namespace korvane::platform {

// The desktop's default handler for web addresses.
class Launcher {
public:
    virtual ~Launcher() = default;

    // Completes with true when a handler was started, false when none was.
    virtual Async<bool> LaunchUriAsync(const QUrl& uri) = 0;
};

} // namespace korvane::platform
