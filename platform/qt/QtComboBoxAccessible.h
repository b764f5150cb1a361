#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace korvane::platform {

// A closed combo box as a screen reader reads it: its label (the buddy
// relation), and its shown choice as its text and value. Qt's own interface
// offers the choice only as the name, which Orca replaces by the label, and
// through the popup list, which Orca cannot ask for the selected row.
class QtComboBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit QtComboBoxAccessible(QComboBox* box);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    // Read only, with no caret: the shown choice.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QComboBox& box() const;
    QString shown() const;
};

} // namespace korvane::platform
