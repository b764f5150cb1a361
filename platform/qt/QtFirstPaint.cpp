#include "platform/qt/QtFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace korvane::platform {

QtFirstPaint::QtFirstPaint(QWidget& widget, std::function<void()> painted)
    : widget_(widget), painted_(std::move(painted))
{
    widget_.installEventFilter(this);
}

bool QtFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &widget_ && event->type() == QEvent::Paint && !seen_) {
        seen_ = true;
        widget_.removeEventFilter(this);
        // After the paint has reached the screen, not inside it.
        QTimer::singleShot(0, this, [this] { painted_(); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvane::platform
