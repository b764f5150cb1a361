#include "tests/fakes/FakeConsoleProbe.h"

#include <utility>

namespace korvane::fakes {

void FakeConsoleProbe::Check(const QString& address, std::uint16_t port, Handler done)
{
    std::function<void()> checked;
    {
        std::lock_guard lock(mutex_);
        checks_.push_back({{address, port}, std::move(done)});
        checked = checked_;
    }
    if (checked)
        checked();
}

void FakeConsoleProbe::setChecked(std::function<void()> checked)
{
    std::lock_guard lock(mutex_);
    checked_ = std::move(checked);
}

std::vector<FakeConsoleProbe::Started> FakeConsoleProbe::started() const
{
    std::lock_guard lock(mutex_);
    std::vector<Started> started;
    for (const auto& check : checks_)
        started.push_back(check.started);
    return started;
}

std::size_t FakeConsoleProbe::unanswered() const
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& check : checks_)
        count += check.done ? 1 : 0;
    return count;
}

bool FakeConsoleProbe::answer(const QString& address, const platform::ConsoleAnswer& answer)
{
    Handler done;
    {
        std::lock_guard lock(mutex_);
        for (auto& check : checks_) {
            if (check.done && check.started.address == address) {
                done = std::exchange(check.done, nullptr);
                break;
            }
        }
    }
    if (!done)
        return false;
    done(answer);
    return true;
}

} // namespace korvane::fakes
