#pragma once

class QWidget;

namespace korvane::platform {

// An element that the Qt window or frame can show: it has a widget.
class QtVisual {
public:
    virtual ~QtVisual() = default;
    virtual QWidget* visualWidget() const = 0;
};

} // namespace korvane::platform
