#include "platform/qt/QtFrame.h"

#include "platform/Log.h"

#include <QVBoxLayout>
#include <QWidget>

#include <exception>

namespace korvane::platform {

QtFrame::QtFrame(std::function<XamlMetadataProvider*()> application)
    : application_(std::move(application)), widget_(std::make_unique<QWidget>())
{
    widget_->setObjectName(QStringLiteral("rootFrame"));
    auto* layout = new QVBoxLayout(widget_.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

QtFrame::~QtFrame()
{
    // The page ends before the frame's widgets go.
    content_.reset();
}

bool QtFrame::Navigate(const TypeName& sourcePageType, const QString&)
{
    auto* application = application_ ? application_() : nullptr;
    auto type = application ? application->GetXamlType(sourcePageType) : nullptr;
    if (!type)
        return fail(sourcePageType);
    std::unique_ptr<UIElement> page;
    try {
        page = type->ActivateInstance();
    } catch (const std::exception& error) {
        qCWarning(lcApp, "creating %s failed: %s", qUtf8Printable(sourcePageType.Name), error.what());
    }
    if (!page)
        return fail(sourcePageType);

    content_ = std::move(page);
    auto* visual = dynamic_cast<QtVisual*>(content_.get());
    if (visual && visual->visualWidget())
        widget_->layout()->addWidget(visual->visualWidget());
    return true;
}

UIElement* QtFrame::Content() const
{
    return content_.get();
}

void QtFrame::SetNavigationFailed(std::function<void(const NavigationFailedEventArgs&)> handler)
{
    navigationFailed_ = std::move(handler);
}

QWidget* QtFrame::visualWidget() const
{
    return widget_.get();
}

bool QtFrame::fail(const TypeName& sourcePageType)
{
    if (navigationFailed_)
        navigationFailed_(NavigationFailedEventArgs{sourcePageType});
    return false;
}

} // namespace korvane::platform
