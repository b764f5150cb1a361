#include "ui/PendingAnswers.h"

#include <algorithm>

namespace korvane::ui {

PendingAnswers::PendingAnswers(std::size_t capacity) : capacity_(capacity) {}

PendingAnswers::Added PendingAnswers::add(const QString& ip, const QString& name, const QString& interfaceName)
{
    std::lock_guard lock(mutex_);
    const std::pair<QString, QString> key{ip, interfaceName};
    if (const auto found = numberOf_.constFind(key); found != numberOf_.cend()) {
        // A move, not Qt's out-of-line copy assignment: the thread sanitizer
        // then sees the old text's last reference dropped where it is freed.
        waiting_[static_cast<std::size_t>(*found - firstNumber_)].name = QString(name);
        return Added::Joined;
    }
    if (waiting_.size() >= capacity_)
        return Added::Dropped;
    numberOf_.insert(key, firstNumber_ + waiting_.size());
    waiting_.push_back({ip, name, interfaceName});
    return waiting_.size() == 1 ? Added::FirstWaiting : Added::Joined;
}

std::vector<PendingAnswers::Answer> PendingAnswers::take(std::size_t most, bool& more)
{
    std::lock_guard lock(mutex_);
    const std::size_t count = std::min(most, waiting_.size());
    std::vector<Answer> answers;
    answers.reserve(count);
    for (std::size_t taken = 0; taken < count; ++taken) {
        numberOf_.remove({waiting_.front().ip, waiting_.front().interfaceName});
        answers.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
        ++firstNumber_;
    }
    more = !waiting_.empty();
    return answers;
}

} // namespace korvane::ui
