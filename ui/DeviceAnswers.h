#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::ui {

// Which listed rows answered the latest search. A search starts with one of
// the page's own pings and ends some seconds later; a row that has not
// answered since that ping is stale until it answers again. Pings on a single
// new interface start no search: rows on the other links were not asked.
class DeviceAnswers {
public:
    // A new row, listed from an answer.
    void listed();

    void searchStarted();

    // Row `row` answered. True when that cleared its stale mark.
    bool answered(std::size_t row);

    // The rows that became stale, in list order.
    std::vector<std::size_t> searchEnded();

    bool stale(std::size_t row) const;
    std::size_t staleCount() const { return staleCount_; }

    // Counts the page's searches: 0 until the first refresh.
    std::uint64_t search() const { return search_; }

private:
    std::uint64_t search_ = 0;
    std::vector<std::uint64_t> lastAnswer_; // the search each row last answered
    std::vector<bool> stale_;
    std::size_t staleCount_ = 0;
};

} // namespace korvane::ui
