#pragma once

#include "platform/Shell.h"
#include "platform/qt/QtVisual.h"

#include <memory>

class QWidget;

namespace korvane::platform {

// A frame that creates its page through the application's type descriptions
// and shows the page's widget.
class QtFrame final : public Frame, public QtVisual {
public:
    explicit QtFrame(std::function<XamlMetadataProvider*()> application);
    ~QtFrame() override;

    QtFrame(const QtFrame&) = delete;
    QtFrame& operator=(const QtFrame&) = delete;

    bool Navigate(const TypeName& sourcePageType, const QString& parameter) override;
    UIElement* Content() const override;
    void SetNavigationFailed(std::function<void(const NavigationFailedEventArgs&)> handler) override;

    QWidget* visualWidget() const override;

private:
    bool fail(const TypeName& sourcePageType);

    std::function<XamlMetadataProvider*()> application_;
    std::function<void(const NavigationFailedEventArgs&)> navigationFailed_;
    std::unique_ptr<QWidget> widget_;
    std::unique_ptr<UIElement> content_;
};

} // namespace korvane::platform
