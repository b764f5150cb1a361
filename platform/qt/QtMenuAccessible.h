#pragma once

#include <QAccessibleWidget>

class QMenu;

namespace korvane::platform {

// A QtOptionsMenu as a screen reader reads it: its entries are its children
// (QtMenuEntryAccessible), whatever role each one has. Qt's own menu counts
// only menu items and separators as its children.
class QtMenuAccessible final : public QAccessibleWidget {
public:
    explicit QtMenuAccessible(QMenu* menu);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text kind) const override;

private:
    QMenu& menu() const;
};

} // namespace korvane::platform
