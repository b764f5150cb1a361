#include "platform/qt/QtAccessibleRoles.h"

#include "platform/qt/QtComboBoxAccessible.h"
#include "platform/qt/QtMenuAccessible.h"
#include "platform/qt/QtMenuEntryAccessible.h"
#include "platform/qt/QtNotification.h"
#include "platform/qt/QtOptionsMenu.h"
#include "platform/qt/QtSpokenComboBox.h"
#include "platform/qt/QtStatusLabel.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QWidget>

namespace korvane::platform {

namespace {

QAccessibleInterface* roleFactory(const QString& className, QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        QMenu* menu = QtMenuEntryAccessible::menuOf(*action);
        return menu ? new QtMenuEntryAccessible(action, menu) : nullptr;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String(QtOptionsMenu::staticMetaObject.className()))
        return new QtMenuAccessible(static_cast<QtOptionsMenu*>(widget));
    if (className == QLatin1String(QtStatusLabel::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (className == QLatin1String(QtNotification::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (className == QLatin1String(QtSpokenComboBox::staticMetaObject.className()))
        return new QtComboBoxAccessible(static_cast<QtSpokenComboBox*>(widget));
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
