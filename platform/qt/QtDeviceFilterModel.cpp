#include "platform/qt/QtDeviceFilterModel.h"

#include "platform/qt/QtDeviceListModel.h"

#include <QStringList>

namespace korvane::platform {

namespace {

constexpr quint64 NotIpv4 = quint64(1) << 32;

// Dotted decimal, four parts of 0 to 255: 10.0.0.9 before 10.0.0.10.
quint64 addressNumber(const QString& address)
{
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4)
        return NotIpv4;
    quint64 number = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || octet > 255 || part.isEmpty() || part.size() > 3)
            return NotIpv4;
        number = number << 8 | octet;
    }
    return number;
}

} // namespace

QtDeviceFilterModel::QtDeviceFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void QtDeviceFilterModel::setSourceModel(QAbstractItemModel* source)
{
    keys_.clear();
    // Connected before the proxy's own handlers, so that a changed row is
    // read again before it is put back in order.
    if (source) {
        connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
            for (int row = first.row(); row <= last.row() && row < static_cast<int>(keys_.size()); ++row)
                keys_[static_cast<std::size_t>(row)].known = false;
        });
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { keys_.clear(); });
    }
    QSortFilterProxyModel::setSourceModel(source);
}

void QtDeviceFilterModel::setFilterText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    invalidateRowsFilter();
}

void QtDeviceFilterModel::setOrder(Order order)
{
    if (order == order_)
        return;
    order_ = order;
    keys_.clear();
    if (order == Order::Found && !sectioned_) {
        sort(-1);
        return;
    }
    if (sortColumn() == 0) {
        invalidate();
        return;
    }
    sort(0);
}

void QtDeviceFilterModel::setSectioned()
{
    if (sectioned_)
        return;
    sectioned_ = true;
    keys_.clear();
    invalidateRowsFilter();
    if (sortColumn() == 0) {
        invalidate();
        return;
    }
    sort(0);
}

bool QtDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (sectioned_ && row.data(QtDeviceListModel::HiddenRole).toBool())
        return false;
    return matches(row, text_);
}

bool QtDeviceFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const Key& a = keyOf(left.row());
    const Key& b = keyOf(right.row());
    if (a.absent != b.absent)
        return b.absent;
    // Rows that sort the same stay in the order they were found.
    if (a.number != b.number)
        return a.number < b.number;
    if (const int byText = a.text.compare(b.text); byText != 0)
        return byText < 0;
    return left.row() < right.row();
}

const QtDeviceFilterModel::Key& QtDeviceFilterModel::keyOf(int sourceRow) const
{
    const auto row = static_cast<std::size_t>(sourceRow);
    if (row >= keys_.size())
        keys_.resize(row + 1);
    Key& key = keys_[row];
    if (key.known)
        return key;
    key.known = true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    key.absent = sectioned_ && index.data(QtDeviceListModel::AbsentRole).toBool();
    switch (order_) {
    case Order::Found:
        break;
    case Order::Name:
        key.text = index.data(Qt::DisplayRole).toString().toCaseFolded();
        break;
    case Order::Address: {
        const QString address = index.data(QtDeviceListModel::DetailRole).toString();
        key.number = addressNumber(address);
        if (key.number == NotIpv4)
            key.text = address;
        break;
    }
    case Order::Model:
        key.text = index.data(QtDeviceListModel::ModelRole).toString();
        break;
    case Order::Interface:
        key.text = index.data(QtDeviceListModel::InterfaceRole).toString();
        break;
    }
    return key;
}

bool QtDeviceFilterModel::matches(const QModelIndex& row, const QString& text)
{
    if (text.isEmpty())
        return true;
    for (const int role : {int(Qt::DisplayRole), int(QtDeviceListModel::RealNameRole), int(QtDeviceListModel::DetailRole),
                           int(QtDeviceListModel::NoteRole)}) {
        if (row.data(role).toString().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace korvane::platform
