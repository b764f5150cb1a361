#pragma once

namespace korvane::platform {

// The window of the page, as far as full-screen mode goes.
class ApplicationView {
public:
    virtual ~ApplicationView() = default;

    virtual bool IsFullScreenMode() const = 0;
    virtual bool TryEnterFullScreenMode() = 0;
    virtual void ExitFullScreenMode() = 0;
};

} // namespace korvane::platform
