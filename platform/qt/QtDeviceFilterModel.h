#pragma once

#include <QSortFilterProxyModel>

namespace korvane::platform {

// The device rows whose display name, device name or address holds the
// filter text, ignoring letter case, in the order of the list. An empty
// filter shows every row.
class QtDeviceFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit QtDeviceFilterModel(QObject* parent = nullptr);

    void setFilterText(const QString& text);
    const QString& filterText() const { return text_; }

    // Whether the row of the device list model shows under `text`.
    static bool matches(const QModelIndex& row, const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString text_;
};

} // namespace korvane::platform
