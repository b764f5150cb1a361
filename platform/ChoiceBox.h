#pragma once

#include <functional>

namespace korvane::platform {

// A drop-down of fixed choices, told apart by their place in it. UI thread only.
class ChoiceBox {
public:
    virtual ~ChoiceBox() = default;

    virtual int SelectedIndex() const = 0;
    // Shows the choice as if the user had picked it, without raising the handler.
    virtual void SetSelectedIndex(int index) = 0;

    // Raised when the user picks a choice. One handler; setting replaces it.
    virtual void SetSelectionChanged(std::function<void(int index)> handler) = 0;
};

} // namespace korvane::platform
