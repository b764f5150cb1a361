#include "platform/qt/QtAccessibleRoles.h"

#include "platform/qt/QtNotification.h"
#include "platform/qt/QtStatusLabel.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace korvane::platform {

namespace {

QAccessibleInterface* roleFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(QtStatusLabel::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (className == QLatin1String(QtNotification::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    // The main window is a plain widget, which Qt presents as a filler.
    if (className == QLatin1String("QWidget") && widget->isWindow()
        && widget->objectName() == QLatin1String("korvaneWindow"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibleRoles()
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace korvane::platform
