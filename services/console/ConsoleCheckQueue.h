#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace korvane::platform {
class ConsoleProbe;
class Dispatcher;
struct ConsoleAnswer;
} // namespace korvane::platform

namespace KeServices::Console {

// The port every device serves its web console on.
constexpr std::uint16_t ConsolePort = 8080;

// At most this many console checks run at once; more wait their turn.
constexpr std::size_t ConsoleChecksAtOnce = 16;

// Checks devices' consoles through a probe: at most `limit` at once, the rest
// in the order they were asked for, and never two at a time of one address (a
// request for an address already running or waiting joins it). Lives on the
// thread of `owner`, which must outlive it; every call and every `answered`
// runs there. Once it is destroyed, no `answered` runs.
class ConsoleCheckQueue {
public:
    using Answered = std::function<void(const QString& address, const korvane::platform::ConsoleAnswer& answer)>;

    ConsoleCheckQueue(std::shared_ptr<korvane::platform::ConsoleProbe> probe, korvane::platform::Dispatcher& owner,
                      Answered answered, std::size_t limit = ConsoleChecksAtOnce);
    ~ConsoleCheckQueue();

    ConsoleCheckQueue(const ConsoleCheckQueue&) = delete;
    ConsoleCheckQueue& operator=(const ConsoleCheckQueue&) = delete;

    void request(const QString& address);

    std::size_t running() const { return static_cast<std::size_t>(running_.size()); }
    std::size_t waiting() const { return waiting_.size(); }
    bool idle() const { return running_.isEmpty() && waiting_.empty(); }

    struct Gate;

private:
    void start(const QString& address);
    void finished(const QString& address, const korvane::platform::ConsoleAnswer& answer);

    std::shared_ptr<korvane::platform::ConsoleProbe> probe_;
    Answered answered_;
    std::size_t limit_;
    std::shared_ptr<Gate> gate_;
    QSet<QString> running_;
    std::deque<QString> waiting_;
    QSet<QString> waitingSet_;
};

} // namespace KeServices::Console
