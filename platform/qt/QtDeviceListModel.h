#pragma once

#include <QAbstractListModel>

namespace korvane::platform {

class ItemsSource;

// The rows of an ItemsSource, read in place: the model copies nothing, so a
// re-bind costs the same whatever the length of the list.
class QtDeviceListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1 };

    explicit QtDeviceListModel(QObject* parent = nullptr);

    // Resets the model; the selection model then clears itself without a signal.
    void setSource(const ItemsSource* source);
    const ItemsSource* source() const { return source_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ItemsSource* source_ = nullptr;
};

} // namespace korvane::platform
