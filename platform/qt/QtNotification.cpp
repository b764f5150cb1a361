#include "platform/qt/QtNotification.h"

#include <QAccessible>

namespace korvane::platform {

QtNotification::QtNotification(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void QtNotification::raise(const QString& text)
{
    setAccessibleName(text);
    if (!QAccessible::isActive())
        return;
    // Qt has no announcement call; a notification becoming showing is what
    // a screen reader presents from any application.
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace korvane::platform
