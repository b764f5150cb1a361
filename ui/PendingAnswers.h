#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace korvane::ui {

// Answers the network thread has heard and the UI thread has not yet taken,
// one per (address, link): a sender that answers again before they are taken
// updates its name in place. A flood that outpaces the list therefore costs
// one entry per sender, not one per datagram, and the UI thread never falls
// further behind than the senders it has not yet seen.
class PendingAnswers {
public:
    struct Answer {
        QString ip;
        QString name;
        QString interfaceName;
    };

    // Beyond this many senders waiting, new ones are dropped: the list cannot
    // hold them all in any case.
    explicit PendingAnswers(std::size_t capacity);

    enum class Added {
        FirstWaiting, // nothing was waiting: the taker must be told
        Joined,       // a taker is told already
        Dropped,      // full, and this sender was not waiting
    };
    // Any thread.
    Added add(const QString& ip, const QString& name, const QString& interfaceName);

    // Up to `most` answers in the order their senders were first heard. True
    // in `more` when some are left: the taker must come back for them.
    std::vector<Answer> take(std::size_t most, bool& more);

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::deque<Answer> waiting_;
    std::uint64_t firstNumber_ = 0; // of waiting_.front(), counting every sender ever added
    QHash<std::pair<QString, QString>, std::uint64_t> numberOf_;
};

} // namespace korvane::ui
