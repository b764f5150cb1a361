#pragma once

#include "platform/Shell.h"

#include <QSize>

#include <memory>

class QWidget;

namespace korvane::platform {

// The application's one top-level window. Shows its content when that is a
// QtVisual; the content goes before the window's widgets do. It first opens at
// its size where the screen's free area allows, and within that area otherwise.
class QtWindow final : public Window {
public:
    static constexpr QSize PreferredSize{480, 720};
    static constexpr QSize MinimumSize{320, 360};

    // The size of a window that wants `wanted` on a screen of `available`.
    static QSize fitted(QSize wanted, QSize available);

    QtWindow();
    ~QtWindow() override;

    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    UIElement* Content() const override;
    void SetContent(std::unique_ptr<UIElement> content) override;
    void Activate() override;

    QWidget& widget() const { return *widget_; }

private:
    void fitIntoScreen();

    bool placed_ = false;
    std::unique_ptr<QWidget> widget_;
    std::unique_ptr<UIElement> content_;
};

} // namespace korvane::platform
