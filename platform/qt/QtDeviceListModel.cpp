#include "platform/qt/QtDeviceListModel.h"

#include "libs/DisplayText.h"
#include "platform/Page.h"

#include <QStringList>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace korvane::platform {

QtDeviceListModel::QtDeviceListModel(QObject* parent) : QAbstractListModel(parent) {}

void QtDeviceListModel::setSource(const ItemsSource* source)
{
    beginResetModel();
    source_ = source;
    shown_ = sourceCount();
    endResetModel();
}

void QtDeviceListModel::showAppended()
{
    const int count = sourceCount();
    if (count <= shown_)
        return;
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

void QtDeviceListModel::refresh(std::size_t first, std::size_t last)
{
    if (shown_ == 0 || first > last || first >= static_cast<std::size_t>(shown_))
        return;
    const int end = static_cast<int>(std::min(last, static_cast<std::size_t>(shown_) - 1));
    emit dataChanged(index(static_cast<int>(first)), index(end));
}

int QtDeviceListModel::sourceCount() const
{
    if (!source_)
        return 0;
    const auto count = source_->Count();
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(count);
}

int QtDeviceListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return shown_;
}

QVariant QtDeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!source_ || !index.isValid() || index.row() >= shown_)
        return {};
    const auto item = source_->ItemAt(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return KeLibs::displayText(item.Title);
    case DetailRole:
        return KeLibs::displayText(item.Detail);
    case RealNameRole:
        return KeLibs::displayText(item.RealName);
    case StaleRole:
        return item.Stale;
    case ModelRole:
        return item.Model;
    case InterfaceRole:
        return KeLibs::displayText(item.Interface);
    case DetailLineRole:
        return detailLine(item);
    case NoteRole:
        return noteText(item.Note);
    case AbsentRole:
        return item.Absent;
    case SectionRole:
        return item.Section;
    case HiddenRole:
        return item.Hidden;
    // Rich text, so that no note is ever taken for markup.
    case Qt::ToolTipRole:
        return item.Note.isEmpty() ? QVariant() : Qt::convertFromPlainText(noteText(item.Note), Qt::WhiteSpacePre);
    // The name holds the address already; only the marks and the note add to it.
    case Qt::AccessibleDescriptionRole: {
        QString description = item.Stale || !item.Marks.isEmpty() ? detailLine(item) : QString();
        // The heading is drawn above the group's first row only; each row of it says so.
        if (item.Absent)
            description = item.Section + QStringLiteral(". ") + description;
        if (!item.Note.isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(". ")) + QStringLiteral("Ghi chú: ") +
                           KeLibs::displayText(item.Note);
        return description;
    }
    case Qt::AccessibleTextRole:
        return KeLibs::displayText(item.Title) + QStringLiteral(", ") + KeLibs::displayText(item.Detail);
    default:
        return {};
    }
}

QString QtDeviceListModel::detailLine(const ListItem& item)
{
    QString line = KeLibs::displayText(item.Detail);
    for (const QString& mark : item.Marks)
        line += QStringLiteral(" · ") + mark;
    if (item.Stale)
        line += staleMark();
    return line;
}

QString QtDeviceListModel::noteText(const QString& note)
{
    QStringList lines = note.split(u'\n');
    for (QString& line : lines)
        line = KeLibs::displayText(line);
    return lines.join(u'\n');
}

QString QtDeviceListModel::staleMark()
{
    return QStringLiteral(" · không phản hồi");
}

} // namespace korvane::platform
