#include "platform/qt/QtWindow.h"

#include "platform/qt/QtAccessibleRoles.h"
#include "platform/qt/QtVisual.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace korvane::platform {

QtWindow::QtWindow() : widget_(std::make_unique<QWidget>())
{
    installAccessibleRoles();
    widget_->setWindowTitle(QStringLiteral("korvane"));
    widget_->setObjectName(QStringLiteral("korvaneWindow"));
    widget_->setAccessibleName(QStringLiteral("korvane"));
    widget_->setMinimumSize(MinimumSize);
    widget_->resize(PreferredSize);
    auto* layout = new QVBoxLayout(widget_.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

QSize QtWindow::fitted(QSize wanted, QSize available)
{
    // A screen that reports no area yet gets the size asked for.
    return available.isEmpty() ? wanted : wanted.boundedTo(available);
}

void QtWindow::fitIntoScreen()
{
    // The platform window knows the frame its decorations add once it exists.
    widget_->winId();
    const QMargins frame = widget_->windowHandle()->frameMargins();
    const QRect available = widget_->screen()->availableGeometry();
    const QSize room = available.marginsRemoved(frame).size();
    widget_->setMinimumSize(fitted(MinimumSize, room));
    const QSize size = fitted(widget_->size(), room);
    if (size == widget_->size())
        return;
    widget_->resize(size);
    widget_->move(available.topLeft());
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
    if (!placed_) {
        placed_ = true;
        fitIntoScreen();
    }
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

} // namespace korvane::platform
