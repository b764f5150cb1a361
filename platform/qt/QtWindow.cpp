#include "platform/qt/QtWindow.h"

#include "platform/qt/QtVisual.h"

#include <QVBoxLayout>
#include <QWidget>

namespace korvane::platform {

QtWindow::QtWindow() : widget_(std::make_unique<QWidget>())
{
    widget_->setWindowTitle(QStringLiteral("korvane"));
    widget_->setObjectName(QStringLiteral("korvaneWindow"));
    widget_->setAccessibleName(QStringLiteral("korvane"));
    widget_->setMinimumSize(320, 480);
    widget_->resize(480, 720);
    auto* layout = new QVBoxLayout(widget_.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

QtWindow::~QtWindow()
{
    // The content (frame, page, its discovery) ends while its widgets still exist.
    content_.reset();
}

UIElement* QtWindow::Content() const
{
    return content_.get();
}

void QtWindow::SetContent(std::unique_ptr<UIElement> content)
{
    content_ = std::move(content);
    auto* visual = dynamic_cast<QtVisual*>(content_.get());
    if (!visual || !visual->visualWidget())
        return;
    widget_->layout()->addWidget(visual->visualWidget());
}

void QtWindow::Activate()
{
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

} // namespace korvane::platform
