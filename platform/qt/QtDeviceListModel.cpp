#include "platform/qt/QtDeviceListModel.h"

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
        return displayLine(item.Title);
    case DetailRole:
        return displayLine(item.Detail);
    case Qt::AccessibleTextRole:
        return displayLine(item.Title) + QStringLiteral(", ") + displayLine(item.Detail);
    default:
        return {};
    }
}

QString QtDeviceListModel::displayLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            line.append(u' ');
            continue;
        default:
            break;
        }
        if (c.category() == QChar::Other_Control)
            continue;
        line.append(c);
    }
    return line;
}

} // namespace korvane::platform
