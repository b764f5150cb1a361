#pragma once

#include "platform/Page.h"

class QWidget;

namespace korvane::platform {

// A container whose children sit in a grid layout.
class QtGrid final : public Grid {
public:
    explicit QtGrid(QWidget& widget);

    QWidget& widget() const { return widget_; }

private:
    QWidget& widget_;
};

} // namespace korvane::platform
