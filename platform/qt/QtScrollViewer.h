#pragma once

#include "platform/Page.h"

class QScrollArea;
class QWidget;

namespace korvane::platform {

// A scrolling panel. `footer`, when given, sits outside the area (so it never
// scrolls out of sight) and is shown and hidden with it.
class QtScrollViewer final : public ScrollViewer {
public:
    explicit QtScrollViewer(QScrollArea& area, QWidget* footer = nullptr);

    void SetVisibility(Visibility visibility) override;
    Visibility GetVisibility() const override;

    QScrollArea& widget() const { return area_; }

private:
    QScrollArea& area_;
    QWidget* footer_;
};

} // namespace korvane::platform
