#pragma once

#include "platform/MenuEntry.h"

namespace korvane::fakes {

// A menu entry the test chooses as the user would. One thread only.
class FakeMenuEntry final : public platform::MenuEntry {
public:
    explicit FakeMenuEntry(bool checkable = false) : checkable_(checkable) {}

    bool IsChecked() const override { return checked; }
    void SetChecked(bool on) override { checked = on; }
    void SetEnabled(bool on) override { enabled = on; }
    void SetInvoked(std::function<void()> handler) override { handler_ = std::move(handler); }

    // Flips a checkable entry first, as a menu does. Ignored while disabled.
    void choose();

    bool checked = false;
    bool enabled = true;

private:
    bool checkable_;
    std::function<void()> handler_;
};

} // namespace korvane::fakes
