#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::ui {

// Which listed rows answered the latest search. A search starts with one of
// the page's own pings and ends some seconds later; a row that has not
// answered since that ping is stale until it answers again. Pings on a single
// new interface start no search: rows on the other links were not asked.
// A row the history remembers but that has not answered in this run is
// absent, neither answering nor stale, until it answers; a retired one never
// counts again (its device answers in another row).
class DeviceAnswers {
public:
    // A new row, listed from an answer.
    void listed();
    // A new row of a device the history remembers, which has not answered.
    void listedAbsent();
    // The absent row's device answered in another row.
    void retire(std::size_t row);

    void searchStarted();

    // Row `row` answered. True when that cleared its stale or absent mark.
    bool answered(std::size_t row);

    // The rows that became stale, in list order.
    std::vector<std::size_t> searchEnded();

    bool stale(std::size_t row) const;
    std::size_t staleCount() const { return staleCount_; }
    bool absent(std::size_t row) const;
    bool retired(std::size_t row) const;
    std::size_t absentCount() const { return absentCount_; }
    bool everAbsent() const { return everAbsent_; }
    // Rows whose device answered in this run.
    std::size_t answeringCount() const { return lastAnswer_.size() - absentCount_ - retiredCount_; }

    // Counts the page's searches: 0 until the first refresh.
    std::uint64_t search() const { return search_; }

private:
    std::uint64_t search_ = 0;
    std::vector<std::uint64_t> lastAnswer_; // the search each row last answered
    std::vector<bool> stale_;
    std::size_t staleCount_ = 0;
    std::size_t absentCount_ = 0;
    std::size_t retiredCount_ = 0;
    bool everAbsent_ = false;
};

} // namespace korvane::ui
