#include "platform/qt/QtFittingScrollArea.h"

#include <QEvent>

namespace korvane::platform {

QtFittingScrollArea::QtFittingScrollArea(QWidget* parent) : QScrollArea(parent) {}

QSize QtFittingScrollArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    QSize size = content->sizeHint();
    // Wrapped lines take the height they need at the width they have.
    if (content->hasHeightForWidth() && viewport()->width() > 0)
        size.setHeight(content->heightForWidth(viewport()->width()));
    const int line = fontMetrics().height();
    return (size + QSize(frame, frame)).boundedTo(QSize(36 * line, 24 * line));
}

bool QtFittingScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content's layout changed (a line shown or hidden): ask the window's layout again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace korvane::platform
