#pragma once

#include "platform/Page.h"

#include <QMetaObject>

class QToolButton;

namespace korvane::platform {

// A checkable tool button; Qt flips its check state on each click by itself.
class QtAppBarToggleButton final : public AppBarToggleButton {
public:
    explicit QtAppBarToggleButton(QToolButton& button);
    ~QtAppBarToggleButton() override;

    void SetClick(std::function<void()> handler) override;

    QToolButton& widget() const { return button_; }

private:
    QToolButton& button_;
    QMetaObject::Connection click_;
};

} // namespace korvane::platform
