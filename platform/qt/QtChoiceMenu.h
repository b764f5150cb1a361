#pragma once

#include "platform/ChoiceBox.h"

#include <QMetaObject>

class QActionGroup;

namespace korvane::platform {

// Choices as the checkable entries of a menu, one checked at a time; only the
// user's picks raise the handler.
class QtChoiceMenu final : public ChoiceBox {
public:
    explicit QtChoiceMenu(QActionGroup& entries);
    ~QtChoiceMenu() override;

    QtChoiceMenu(const QtChoiceMenu&) = delete;
    QtChoiceMenu& operator=(const QtChoiceMenu&) = delete;

    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;
    void SetSelectionChanged(std::function<void(int index)> handler) override;

private:
    QActionGroup& entries_;
    QMetaObject::Connection picked_;
};

} // namespace korvane::platform
