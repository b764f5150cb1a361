#pragma once

#include "platform/ConsoleProbe.h"

#include <functional>
#include <mutex>
#include <vector>

namespace korvane::fakes {

// Keeps every check until the test answers it. Safe from any thread.
class FakeConsoleProbe final : public platform::ConsoleProbe {
public:
    struct Started {
        QString address;
        std::uint16_t port = 0;
    };

    void Check(const QString& address, std::uint16_t port, Handler done) override;

    // Runs at each check, after it is kept, on the asking thread.
    void setChecked(std::function<void()> checked);

    // Every check asked for so far, answered or not, in order.
    std::vector<Started> started() const;
    std::size_t unanswered() const;

    // Answers the oldest unanswered check of `address` on the calling thread;
    // false when there is none.
    bool answer(const QString& address, const platform::ConsoleAnswer& answer);

private:
    struct Asked {
        Started started;
        Handler done; // empty once answered
    };

    mutable std::mutex mutex_;
    std::vector<Asked> checks_;
    std::function<void()> checked_;
};

} // namespace korvane::fakes
