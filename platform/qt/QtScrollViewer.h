#pragma once

#include "platform/Page.h"

class QWidget;

namespace korvane::platform {

// The selected device's panel, shown and hidden as one. What may run long
// scrolls inside its own control, so nothing of the panel is ever out of sight.
class QtScrollViewer final : public ScrollViewer {
public:
    explicit QtScrollViewer(QWidget& panel);

    void SetVisibility(Visibility visibility) override;
    Visibility GetVisibility() const override;

    QWidget& widget() const { return panel_; }

private:
    QWidget& panel_;
};

} // namespace korvane::platform
