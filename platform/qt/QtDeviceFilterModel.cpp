#include "platform/qt/QtDeviceFilterModel.h"

#include "platform/qt/QtDeviceListModel.h"

namespace korvane::platform {

QtDeviceFilterModel::QtDeviceFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void QtDeviceFilterModel::setFilterText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    invalidateRowsFilter();
}

bool QtDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (text_.isEmpty())
        return true;
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    for (const int role : {int(Qt::DisplayRole), int(QtDeviceListModel::RealNameRole), int(QtDeviceListModel::DetailRole)}) {
        if (row.data(role).toString().contains(text_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace korvane::platform
