#include "ui/DeviceAnswers.h"

#include <limits>

namespace korvane::ui {

namespace {

constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t Retired = Never - 1;

} // namespace

void DeviceAnswers::listed()
{
    lastAnswer_.push_back(search_);
    stale_.push_back(false);
}

void DeviceAnswers::listedAbsent()
{
    lastAnswer_.push_back(Never);
    stale_.push_back(false);
    ++absentCount_;
    everAbsent_ = true;
}

void DeviceAnswers::retire(std::size_t row)
{
    if (!absent(row))
        return;
    lastAnswer_[row] = Retired;
    --absentCount_;
    ++retiredCount_;
}

void DeviceAnswers::searchStarted()
{
    ++search_;
}

bool DeviceAnswers::answered(std::size_t row)
{
    if (row >= lastAnswer_.size() || lastAnswer_[row] == Retired)
        return false;
    if (lastAnswer_[row] == Never) {
        lastAnswer_[row] = search_;
        --absentCount_;
        return true;
    }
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
        if (stale_[row] || lastAnswer_[row] == search_ || lastAnswer_[row] >= Retired)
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

bool DeviceAnswers::absent(std::size_t row) const
{
    return row < lastAnswer_.size() && lastAnswer_[row] == Never;
}

bool DeviceAnswers::retired(std::size_t row) const
{
    return row < lastAnswer_.size() && lastAnswer_[row] == Retired;
}

} // namespace korvane::ui
