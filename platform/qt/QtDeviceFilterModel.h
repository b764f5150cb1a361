#pragma once

#include <QSortFilterProxyModel>

#include <vector>

namespace korvane::platform {

// The device rows whose display name, device name, address or note holds the
// filter text, ignoring letter case, in the order the user chose: the list's
// own (the order they were found) unless another is chosen, with the absent
// rows below the others once there are any. An empty filter shows every row
// but hidden ones.
class QtDeviceFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // As the sort choice above the list offers them.
    enum class Order { Found, Name, Address, Model, Interface };

    explicit QtDeviceFilterModel(QObject* parent = nullptr);

    void setFilterText(const QString& text);
    const QString& filterText() const { return text_; }

    // Rows found later go to their place in it as they arrive.
    void setOrder(Order order);
    Order order() const { return order_; }

    // From now on absent rows go below the rest in every order, and hidden
    // rows are not shown. Until then the Found order sorts nothing.
    void setSectioned();
    bool sectioned() const { return sectioned_; }

    void setSourceModel(QAbstractItemModel* source) override;

    // Whether the row of the device list model shows under `text`.
    static bool matches(const QModelIndex& row, const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // What a row sorts by, read from the source once: a sort of 65,536 rows
    // compares about a million times.
    struct Key {
        bool known = false;
        bool absent = false;
        quint64 number = 0; // the address as a number; beyond every IPv4 address for any other
        QString text;
    };
    const Key& keyOf(int sourceRow) const;

    QString text_;
    Order order_ = Order::Found;
    bool sectioned_ = false;
    mutable std::vector<Key> keys_; // by source row
};

} // namespace korvane::platform
