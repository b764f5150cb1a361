#pragma once

#include "platform/Shell.h"

#include <memory>

namespace korvane::platform {

class QtWindow;

// The window, frames and suspension of a Qt desktop application. Suspension
// is raised when the platform suspends the application (never on desktops).
class QtApplicationHost final : public ApplicationHost {
public:
    QtApplicationHost();
    ~QtApplicationHost() override;

    QtApplicationHost(const QtApplicationHost&) = delete;
    QtApplicationHost& operator=(const QtApplicationHost&) = delete;

    Window& Current() override;
    std::unique_ptr<Frame> CreateFrame() override;
    void SetSuspending(std::function<void(SuspendingEventArgs&)> handler) override;

    // The application object that frames create pages through, once it exists.
    void SetApplication(Application* application);

    QtWindow& window() const { return *window_; }

private:
    Application* application_ = nullptr;
    std::function<void(SuspendingEventArgs&)> suspending_;
    std::unique_ptr<QtWindow> window_;
};

} // namespace korvane::platform
