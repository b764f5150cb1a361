#pragma once

#include "platform/Page.h"

class QScrollArea;

namespace korvane::platform {

class QtScrollViewer final : public ScrollViewer {
public:
    explicit QtScrollViewer(QScrollArea& area);

    void SetVisibility(Visibility visibility) override;
    Visibility GetVisibility() const override;

    QScrollArea& widget() const { return area_; }

private:
    QScrollArea& area_;
};

} // namespace korvane::platform
