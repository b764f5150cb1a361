#include "ui/DeviceAnswers.h"

namespace korvane::ui {

void DeviceAnswers::listed()
{
    lastAnswer_.push_back(search_);
    stale_.push_back(false);
}

void DeviceAnswers::searchStarted()
{
    ++search_;
}

bool DeviceAnswers::answered(std::size_t row)
{
    if (row >= lastAnswer_.size())
        return false;
    lastAnswer_[row] = search_;
    if (!stale_[row])
        return false;
    stale_[row] = false;
    --staleCount_;
    return true;
}

std::vector<std::size_t> DeviceAnswers::searchEnded()
{
    std::vector<std::size_t> marked;
    for (std::size_t row = 0; row < lastAnswer_.size(); ++row) {
        if (stale_[row] || lastAnswer_[row] == search_)
            continue;
        stale_[row] = true;
        marked.push_back(row);
        ++staleCount_;
    }
    return marked;
}

bool DeviceAnswers::stale(std::size_t row) const
{
    return row < stale_.size() && stale_[row];
}

} // namespace korvane::ui
