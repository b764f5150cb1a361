#include "platform/qt/QtMenuEntryAccessible.h"

#include "platform/qt/QtOptionsMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWindow>

namespace korvane::platform {

QtMenuEntryAccessible::QtMenuEntryAccessible(QAction* entry, QMenu* menu) : QAccessibleObject(entry), menu_(menu) {}

QMenu* QtMenuEntryAccessible::menuOf(QAction& entry)
{
    for (QObject* owner : entry.associatedObjects()) {
        if (auto* menu = qobject_cast<QtOptionsMenu*>(owner))
            return menu;
    }
    return nullptr;
}

QAction& QtMenuEntryAccessible::entry() const
{
    return *static_cast<QAction*>(object());
}

bool QtMenuEntryAccessible::isValid() const
{
    return QAccessibleObject::isValid() && menu_;
}

void* QtMenuEntryAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QWindow* QtMenuEntryAccessible::window() const
{
    return menu_ ? menu_->windowHandle() : nullptr;
}

QAccessibleInterface* QtMenuEntryAccessible::parent() const
{
    return menu_ ? QAccessible::queryAccessibleInterface(menu_.data()) : nullptr;
}

QAccessibleInterface* QtMenuEntryAccessible::child(int index) const
{
    return index == 0 && entry().menu() ? QAccessible::queryAccessibleInterface(entry().menu()) : nullptr;
}

int QtMenuEntryAccessible::childCount() const
{
    return entry().menu() ? 1 : 0;
}

int QtMenuEntryAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child && entry().menu() && child->object() == entry().menu() ? 0 : -1;
}

QAccessibleInterface* QtMenuEntryAccessible::childAt(int, int) const
{
    return nullptr;
}

QString QtMenuEntryAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return entry().isSeparator() ? QString() : QString(entry().text()).remove(u'&'); // "&" marks the access key
    case QAccessible::Accelerator:
        return entry().shortcut().toString(QKeySequence::NativeText);
    default:
        return {};
    }
}

QRect QtMenuEntryAccessible::rect() const
{
    if (!menu_ || !menu_->isVisible())
        return {};
    const QRect shown = menu_->actionGeometry(&entry());
    return {menu_->mapToGlobal(shown.topLeft()), shown.size()};
}

QAccessible::Role QtMenuEntryAccessible::role() const
{
    if (entry().isSeparator())
        return QAccessible::Separator;
    if (!entry().isCheckable())
        return QAccessible::MenuItem;
    const QActionGroup* group = entry().actionGroup();
    return group && group->isExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
}

QAccessible::State QtMenuEntryAccessible::state() const
{
    QAccessible::State state;
    const bool usable = entry().isEnabled() && !entry().isSeparator();
    state.disabled = !usable;
    state.focusable = usable;
    state.invisible = !entry().isVisible() || !menu_ || !menu_->isVisible();
    state.focused = menu_ && menu_->activeAction() == &entry();
    state.selected = state.focused;
    state.checkable = entry().isCheckable();
    state.checked = entry().isChecked();
    state.hasPopup = entry().menu() != nullptr;
    return state;
}

QStringList QtMenuEntryAccessible::actionNames() const
{
    if (!entry().isEnabled() || entry().isSeparator())
        return {};
    if (entry().menu())
        return {showMenuAction()};
    return {entry().isCheckable() ? toggleAction() : pressAction()};
}

void QtMenuEntryAccessible::doAction(const QString& name)
{
    if (!actionNames().contains(name) || !menu_)
        return;
    if (entry().menu()) {
        menu_->setActiveAction(&entry());
        return;
    }
    entry().trigger();
}

QStringList QtMenuEntryAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

} // namespace korvane::platform
