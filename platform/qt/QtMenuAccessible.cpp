#include "platform/qt/QtMenuAccessible.h"

#include <QMenu>

namespace korvane::platform {

QtMenuAccessible::QtMenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

QMenu& QtMenuAccessible::menu() const
{
    return *static_cast<QMenu*>(widget());
}

int QtMenuAccessible::childCount() const
{
    return static_cast<int>(menu().actions().size());
}

QAccessibleInterface* QtMenuAccessible::child(int index) const
{
    const QList<QAction*> entries = menu().actions();
    return index >= 0 && index < entries.size() ? QAccessible::queryAccessibleInterface(entries[index]) : nullptr;
}

int QtMenuAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child ? static_cast<int>(menu().actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
}

QAccessibleInterface* QtMenuAccessible::childAt(int x, int y) const
{
    QAction* entry = menu().actionAt(menu().mapFromGlobal(QPoint(x, y)));
    return entry ? QAccessible::queryAccessibleInterface(entry) : nullptr;
}

QAccessibleInterface* QtMenuAccessible::focusChild() const
{
    QAction* active = menu().activeAction();
    return active ? QAccessible::queryAccessibleInterface(active) : nullptr;
}

// A submenu's parent is its entry in the menu that opens it.
QAccessibleInterface* QtMenuAccessible::parent() const
{
    QAction* entry = menu().menuAction();
    for (QObject* owner : entry->associatedObjects()) {
        if (auto* opener = qobject_cast<QMenu*>(owner); opener && opener->actions().contains(entry))
            return QAccessible::queryAccessibleInterface(entry);
    }
    return QAccessibleWidget::parent();
}

QString QtMenuAccessible::text(QAccessible::Text kind) const
{
    QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && text.isEmpty())
        text = QString(menu().title()).remove(u'&');
    return text;
}

} // namespace korvane::platform
