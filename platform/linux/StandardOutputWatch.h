#pragma once

#include "platform/linux/UniqueFd.h"

#include <functional>
#include <thread>

namespace korvane::platform {

// Tells a program that streams to a pipe that its reader has gone, which a
// write would only tell at the next line: a thread of its own polls `fd` for
// POLLERR and POLLHUP and calls onClosed there, once. A file or /dev/null
// never reports either, so nothing is called for them.
class StandardOutputWatch {
public:
    StandardOutputWatch(int fd, std::function<void()> onClosed);
    ~StandardOutputWatch();

    StandardOutputWatch(const StandardOutputWatch&) = delete;
    StandardOutputWatch& operator=(const StandardOutputWatch&) = delete;

private:
    UniqueFd wake_; // an eventfd the destructor writes to
    std::thread poller_;
};

} // namespace korvane::platform
