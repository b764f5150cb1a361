#pragma once

#include <QStyledItemDelegate>

namespace korvane::bench::reference {

// A row of two lines: the name, and under it the detail role's text.
class TwoLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace korvane::bench::reference
