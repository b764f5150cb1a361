#pragma once

#include "platform/Shell.h"

#include <memory>

class QWidget;

namespace korvane::platform {

// The application's one top-level window. Shows its content when that is a
// QtVisual; the content goes before the window's widgets do.
class QtWindow final : public Window {
public:
    QtWindow();
    ~QtWindow() override;

    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    UIElement* Content() const override;
    void SetContent(std::unique_ptr<UIElement> content) override;
    void Activate() override;

    QWidget& widget() const { return *widget_; }

private:
    std::unique_ptr<QWidget> widget_;
    std::unique_ptr<UIElement> content_;
};

} // namespace korvane::platform
