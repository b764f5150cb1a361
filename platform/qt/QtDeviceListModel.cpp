#include "platform/qt/QtDeviceListModel.h"

#include "libs/DisplayText.h"
#include "platform/Page.h"

#include <limits>

namespace korvane::platform {

QtDeviceListModel::QtDeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

void QtDeviceListModel::setSource(const ItemsSource* source)
{
    beginResetModel();
    source_ = source;
    endResetModel();
}

int QtDeviceListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !source_)
        return 0;
    const auto count = source_->Count();
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(count);
}

QVariant QtDeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!source_ || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto item = source_->ItemAt(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return KeLibs::displayText(item.Title);
    case DetailRole:
        return KeLibs::displayText(item.Detail);
    case Qt::AccessibleTextRole:
        return KeLibs::displayText(item.Title) + QStringLiteral(", ") + KeLibs::displayText(item.Detail);
    default:
        return {};
    }
}

} // namespace korvane::platform
