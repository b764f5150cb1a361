#pragma once

#include "platform/Page.h"
#include "platform/qt/QtClickConnection.h"
#include "platform/qt/QtControlKeys.h"

class QToolButton;

namespace korvane::platform {

// The update button as a command: a click, Space, Enter and its accessible
// press action all run it, and it keeps no checked state, since a state that
// means nothing would be a wrong display.
class QtAppBarToggleButton final : public AppBarToggleButton {
public:
    explicit QtAppBarToggleButton(QToolButton& button);

    void SetClick(std::function<void()> handler) override;
    void SetKeys(const ControlKeys& keys) override;

    QToolButton& widget() const { return button_; }

private:
    QToolButton& button_;
    QtClickConnection click_;
    QtControlKeys keys_;
};

} // namespace korvane::platform
