#pragma once

#include "platform/ChoiceBox.h"

#include <QMetaObject>

class QComboBox;

namespace korvane::platform {

// A combo box; only the user's picks raise the handler.
class QtChoiceBox final : public ChoiceBox {
public:
    explicit QtChoiceBox(QComboBox& box);
    ~QtChoiceBox() override;

    QtChoiceBox(const QtChoiceBox&) = delete;
    QtChoiceBox& operator=(const QtChoiceBox&) = delete;

    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;
    void SetSelectionChanged(std::function<void(int index)> handler) override;

private:
    QComboBox& box_;
    QMetaObject::Connection picked_;
};

} // namespace korvane::platform
