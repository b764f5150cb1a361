#include "platform/qt/QtOptionsMenu.h"

#include "platform/qt/QtAccessibleRoles.h"
#include "platform/qt/QtHeldAccessibleEvents.h"

#include <QKeyEvent>

#include <algorithm>

namespace korvane::platform {

namespace {

bool opensSubmenu(const QKeyEvent& event, Qt::LayoutDirection direction)
{
    switch (event.key()) {
    case Qt::Key_Right:
        return direction == Qt::LeftToRight;
    case Qt::Key_Left:
        return direction == Qt::RightToLeft;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

QAction* checkedEntry(const QMenu& menu)
{
    const QList<QAction*> entries = menu.actions();
    const auto checked = std::ranges::find_if(entries, [](const QAction* entry) { return entry->isChecked(); });
    return checked == entries.end() ? nullptr : *checked;
}

} // namespace

QtOptionsMenu::QtOptionsMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    installAccessibleRoles();
}

void QtOptionsMenu::keyPressEvent(QKeyEvent* event)
{
    QAction* active = activeAction();
    QMenu* submenu = active && active->isEnabled() ? active->menu() : nullptr;
    QAction* checked = submenu ? checkedEntry(*submenu) : nullptr;
    if (!checked || !opensSubmenu(*event, layoutDirection())) {
        QMenu::keyPressEvent(event);
        return;
    }
    {
        // Qt opens it on its first entry; a screen reader hears only where it ends.
        const QtHeldAccessibleEvents held(*submenu, {QAccessible::Focus});
        QMenu::keyPressEvent(event);
    }
    submenu->setActiveAction(checked);
}

} // namespace korvane::platform
