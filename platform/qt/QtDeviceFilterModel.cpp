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
    return matches(sourceModel()->index(sourceRow, 0, sourceParent), text_);
}

bool QtDeviceFilterModel::matches(const QModelIndex& row, const QString& text)
{
    if (text.isEmpty())
        return true;
    for (const int role : {int(Qt::DisplayRole), int(QtDeviceListModel::RealNameRole), int(QtDeviceListModel::DetailRole)}) {
        if (row.data(role).toString().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace korvane::platform
