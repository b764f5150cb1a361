#pragma once

#include "platform/ChoiceBox.h"

#include <QMetaObject>
#include <QStringList>

class QActionGroup;

namespace korvane::platform {
class QtNotification;
}

namespace korvane::platform {

// Choices as the checkable entries of a menu, one checked at a time; only the
// user's picks raise the handler. Each pick is announced to a screen reader
// as the setting it makes (`settings`, one for each entry): the menu closes
// on it, and Orca would say only where the focus went back to.
class QtChoiceMenu final : public ChoiceBox {
public:
    QtChoiceMenu(QActionGroup& entries, QtNotification& announcer, QStringList settings);
    ~QtChoiceMenu() override;

    QtChoiceMenu(const QtChoiceMenu&) = delete;
    QtChoiceMenu& operator=(const QtChoiceMenu&) = delete;

    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;
    void SetSelectionChanged(std::function<void(int index)> handler) override;

private:
    QActionGroup& entries_;
    QtNotification& announcer_;
    QStringList settings_;
    QMetaObject::Connection announced_;
    QMetaObject::Connection picked_;
};

} // namespace korvane::platform
