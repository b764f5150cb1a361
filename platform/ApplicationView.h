#pragma once

namespace korvane::platform {

// The window of the page, as far as full-screen mode goes.
class ApplicationView {
public:
    virtual ~ApplicationView() = default;

    virtual bool IsFullScreenMode() const = 0;
    virtual bool TryEnterFullScreenMode() = 0;
    virtual void ExitFullScreenMode() = 0;
    // Closes the window, which ends the application once it was the last.
    virtual void TryConsolidate() = 0;
};

} // namespace korvane::platform
