#pragma once

#include "ArrivalInbox.h"

#include <QAbstractListModel>

#include <atomic>
#include <vector>

namespace korvane::bench::reference {

// The listed devices: name, then "address · console state".
class ReferenceRows final : public QAbstractListModel {
public:
    static constexpr int DetailRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // One batch: the new rows appended, then the console states applied.
    void apply(std::vector<NewRow>& rows, std::vector<ConsoleState>& states);

    // Rows listed so far, readable from a signal handler.
    static std::atomic<int> listed;

private:
    struct Row {
        QString name;
        QString address;
        QString console;
    };
    std::vector<Row> rows_;
};

} // namespace korvane::bench::reference
