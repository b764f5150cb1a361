#pragma once

#include <QAccessibleObject>
#include <QPointer>

class QAction;
class QMenu;

namespace korvane::platform {

// An entry of a QtOptionsMenu as a screen reader reads it. A checkable entry
// is a check box, one of an exclusive group a radio button, so that Orca says
// whether it is checked: Qt 6.4 presents every entry as a plain menu item and
// tells no reader that one can be checked.
class QtMenuEntryAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    QtMenuEntryAccessible(QAction* entry, QMenu* menu);

    bool isValid() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text kind) const override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    // The menu of ours that holds the entry, if any.
    static QMenu* menuOf(QAction& entry);

private:
    QAction& entry() const;

    QPointer<QMenu> menu_;
};

} // namespace korvane::platform
