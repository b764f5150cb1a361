#include "platform/qt/QtComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <algorithm>

namespace korvane::platform {

QtComboBoxAccessible::QtComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox& QtComboBoxAccessible::box() const
{
    return *static_cast<QComboBox*>(widget());
}

QString QtComboBoxAccessible::shown() const
{
    return box().currentText();
}

void* QtComboBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State QtComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = box().view() && box().view()->isVisible();
    state.readOnly = true;
    return state;
}

QString QtComboBoxAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Value:
        return shown();
    default:
        return QAccessibleWidget::text(kind);
    }
}

void QtComboBoxAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

int QtComboBoxAccessible::selectionCount() const
{
    return 0;
}

void QtComboBoxAccessible::addSelection(int, int) {}

void QtComboBoxAccessible::removeSelection(int) {}

void QtComboBoxAccessible::setSelection(int, int, int) {}

int QtComboBoxAccessible::cursorPosition() const
{
    return 0;
}

void QtComboBoxAccessible::setCursorPosition(int) {}

QString QtComboBoxAccessible::text(int startOffset, int endOffset) const
{
    const QString text = shown();
    const int start = std::clamp(startOffset, 0, static_cast<int>(text.size()));
    const int end = endOffset < 0 ? static_cast<int>(text.size()) : std::clamp(endOffset, start, static_cast<int>(text.size()));
    return text.mid(start, end - start);
}

int QtComboBoxAccessible::characterCount() const
{
    return static_cast<int>(shown().size());
}

QRect QtComboBoxAccessible::characterRect(int) const
{
    return {};
}

int QtComboBoxAccessible::offsetAtPoint(const QPoint&) const
{
    return -1;
}

void QtComboBoxAccessible::scrollToSubstring(int, int) {}

QString QtComboBoxAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace korvane::platform
