#pragma once

#include <functional>

namespace korvane::platform {

// An entry of a menu in the window; a checkable one shows a check mark that
// the user's choice flips before the handler runs. UI thread only.
class MenuEntry {
public:
    virtual ~MenuEntry() = default;

    virtual bool IsChecked() const = 0;
    // Raises nothing.
    virtual void SetChecked(bool checked) = 0;
    virtual void SetEnabled(bool enabled) = 0;

    // Raised when the user chooses the entry. One handler; setting replaces it.
    virtual void SetInvoked(std::function<void()> handler) = 0;
};

} // namespace korvane::platform
