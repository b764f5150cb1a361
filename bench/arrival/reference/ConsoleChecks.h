#pragma once

#include "ArrivalInbox.h"

#include <netinet/in.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::bench::reference {

// Checks each new device's console on a thread of its own, 16 at a time,
// each within 2 s: connect, GET /, the status line, close.
class ConsoleChecks {
public:
    explicit ConsoleChecks(ArrivalInbox& inbox);

    void check(in_addr address, int row);

private:
    struct Check {
        int row = 0;
        std::chrono::steady_clock::time_point deadline;
        bool sent = false;
        std::string received;
    };

    void run();
    void start(in_addr address, int row);
    void step(int fd, Check& check);
    void finish(int fd, const QString& state);

    ArrivalInbox& inbox_;
    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    std::deque<std::pair<in_addr, int>> queue_;
    std::map<int, Check> running_;
    std::thread thread_;
};

} // namespace korvane::bench::reference
