#pragma once

#include <QStyledItemDelegate>

namespace korvane::platform {

// Draws a device row as two lines, the name over the address, in the colours
// of the desktop palette. Every row has the same height, so the view can lay
// out any number of rows from the first one, but the first absent row, which
// has its group's heading above it. Absent rows read dimmed.
class QtDeviceItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QtDeviceItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The absent row the heading of its group is drawn above: the first one in the view's order.
    static bool headsSection(const QModelIndex& index);
};

} // namespace korvane::platform
