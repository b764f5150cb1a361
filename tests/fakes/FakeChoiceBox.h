#pragma once

#include "platform/ChoiceBox.h"

namespace korvane::fakes {

// A drop-down the test picks in as the user would. One thread only.
class FakeChoiceBox final : public platform::ChoiceBox {
public:
    int SelectedIndex() const override { return index; }
    void SetSelectedIndex(int shown) override { index = shown; }
    void SetSelectionChanged(std::function<void(int index)> handler) override { handler_ = std::move(handler); }

    void pick(int choice);

    int index = -1;

private:
    std::function<void(int)> handler_;
};

} // namespace korvane::fakes
