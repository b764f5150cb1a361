#include "platform/qt/QtDeviceListWidget.h"

namespace korvane::platform {

void QtDeviceListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QList<int>& roles)
{
    if (uniformItemSizes())
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
}

} // namespace korvane::platform
