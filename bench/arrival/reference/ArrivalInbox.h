#pragma once

#include <QString>

#include <mutex>
#include <vector>

namespace korvane::bench::reference {

struct NewRow {
    QString name;
    QString address;
};

struct ConsoleState {
    int row = 0;
    QString state;
};

// What the two threads hand to the window; it takes all of it at each tick.
class ArrivalInbox {
public:
    void add(NewRow row)
    {
        const std::lock_guard lock(mutex_);
        rows_.push_back(std::move(row));
    }
    void add(ConsoleState state)
    {
        const std::lock_guard lock(mutex_);
        states_.push_back(std::move(state));
    }
    void take(std::vector<NewRow>& rows, std::vector<ConsoleState>& states)
    {
        const std::lock_guard lock(mutex_);
        rows.swap(rows_);
        states.swap(states_);
    }

private:
    std::mutex mutex_;
    std::vector<NewRow> rows_;
    std::vector<ConsoleState> states_;
};

} // namespace korvane::bench::reference
