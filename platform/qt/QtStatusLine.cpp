#include "platform/qt/QtStatusLine.h"

#include "platform/qt/QtStatusLabel.h"

#include <QEvent>

namespace korvane::platform {

QtStatusLine::QtStatusLine(QWidget* parent) : QWidget(parent), label_(new QtStatusLabel(this))
{
    label_->setObjectName(QStringLiteral("labelStatus"));
    label_->setWordWrap(true);
    setSizePolicy(label_->sizePolicy());
}

bool QtStatusLine::hasHeightForWidth() const
{
    return label_->hasHeightForWidth();
}

int QtStatusLine::heightForWidth(int width) const
{
    return label_->heightForWidth(width);
}

QSize QtStatusLine::sizeHint() const
{
    return label_->sizeHint();
}

QSize QtStatusLine::minimumSizeHint() const
{
    return label_->minimumSizeHint();
}

bool QtStatusLine::event(QEvent* event)
{
    // Without a layout here, the label's new text only posts this request to
    // us; pass it up only when the text needs another height.
    if (event->type() == QEvent::LayoutRequest) {
        const int height = wrappedHeight();
        if (height != laidOutHeight_) {
            laidOutHeight_ = height;
            updateGeometry();
        }
        return true;
    }
    return QWidget::event(event);
}

void QtStatusLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    label_->setGeometry(rect());
    laidOutHeight_ = wrappedHeight();
}

int QtStatusLine::wrappedHeight() const
{
    return label_->hasHeightForWidth() ? label_->heightForWidth(width()) : label_->sizeHint().height();
}

} // namespace korvane::platform
