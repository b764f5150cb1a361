#pragma once

#include "platform/Page.h"
#include "platform/qt/QtClickConnection.h"
#include "platform/qt/QtControlKeys.h"

class QAbstractButton;

namespace korvane::platform {

// Click of a push button or tool button; Enter presses it too.
class QtButton final : public Button {
public:
    explicit QtButton(QAbstractButton& button);

    void SetClick(std::function<void()> handler) override;
    void SetKeys(const ControlKeys& keys) override;

    QAbstractButton& widget() const { return button_; }

private:
    QAbstractButton& button_;
    QtClickConnection click_;
    QtControlKeys keys_;
};

} // namespace korvane::platform
