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
    return askedFor(model() ? model()->rowCount(rootIndex()) : 0);
}

int QtDeviceListWidget::askedFor(int shown)
{
    return std::clamp(shown, FewestAsked, MostAsked);
}

void QtDeviceListWidget::followRows(int rows)
{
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
    followRows(askedRows());
}

void QtDeviceListWidget::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QListView::rowsAboutToBeRemoved(parent, start, end);
    if (parent == rootIndex())
        followRows(askedFor(model()->rowCount(rootIndex()) - (end - start + 1)));
}

void QtDeviceListWidget::reset()
{
    QListView::reset();
    followRows(askedRows());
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
