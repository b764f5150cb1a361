#pragma once

#include <functional>

class QString;

namespace korvane::platform {

// The desktop's notifications, outside the window. UI thread only.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    // Shows one notification of plain text and returns at once. `activated`
    // runs on the UI thread when the user activates it. With no
    // notification server nothing is shown, and the log says so.
    virtual void Show(const QString& summary, const QString& body, std::function<void()> activated) = 0;
};

} // namespace korvane::platform
