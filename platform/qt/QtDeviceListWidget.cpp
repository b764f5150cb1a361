#include "platform/qt/QtDeviceListWidget.h"

#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace korvane::platform {

namespace {

constexpr int FewestAsked = 3;
constexpr int MostAsked = 8;

} // namespace

int QtDeviceListWidget::heightOfRows(int rows) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int row = itemDelegate()->sizeHint(option, QModelIndex()).height();
    return rows * row + 2 * frameWidth();
}

int QtDeviceListWidget::askedRows() const
{
    return std::clamp(model() ? model()->rowCount(rootIndex()) : 0, FewestAsked, MostAsked);
}

void QtDeviceListWidget::followRows()
{
    const int rows = askedRows();
    if (rows == askedRows_)
        return;
    askedRows_ = rows;
    updateGeometry();
}

QSize QtDeviceListWidget::sizeHint() const
{
    return {QListView::sizeHint().width(), heightOfRows(askedRows())};
}

void QtDeviceListWidget::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    followRows();
}

void QtDeviceListWidget::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // Counted once they are gone.
    QMetaObject::invokeMethod(this, [this] { followRows(); }, Qt::QueuedConnection);
}

void QtDeviceListWidget::reset()
{
    QListView::reset();
    followRows();
}

QSize QtDeviceListWidget::minimumSizeHint() const
{
    return {QListView::minimumSizeHint().width(), heightOfRows(1)};
}

void QtDeviceListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    if (uniformItemSizes())
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
}

} // namespace korvane::platform
