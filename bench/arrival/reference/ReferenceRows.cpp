#include "ReferenceRows.h"

#include <algorithm>

namespace korvane::bench::reference {

std::atomic<int> ReferenceRows::listed{0};

int ReferenceRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ReferenceRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.name;
    if (role == DetailRole)
        return row.console.isEmpty() ? row.address : row.address + QStringLiteral(" · ") + row.console;
    return {};
}

void ReferenceRows::apply(std::vector<NewRow>& rows, std::vector<ConsoleState>& states)
{
    if (!rows.empty()) {
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        for (NewRow& row : rows)
            rows_.push_back({std::move(row.name), std::move(row.address), {}});
        endInsertRows();
        listed.store(rowCount());
    }
    if (!states.empty()) {
        int low = rowCount();
        int high = -1;
        for (ConsoleState& state : states) {
            rows_[static_cast<std::size_t>(state.row)].console = std::move(state.state);
            low = std::min(low, state.row);
            high = std::max(high, state.row);
        }
        emit dataChanged(index(low), index(high));
    }
    rows.clear();
    states.clear();
}

} // namespace korvane::bench::reference
