#include "platform/linux/StandardOutputWatch.h"

#include "platform/ThreadName.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace korvane::platform {

StandardOutputWatch::StandardOutputWatch(int fd, std::function<void()> onClosed)
    : wake_(::eventfd(0, EFD_CLOEXEC))
{
    if (wake_.get() < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    poller_ = std::thread([fd, wake = wake_.get(), onClosed = std::move(onClosed)] {
        nameThisThread("stdout");
        // No event asked for: POLLERR and POLLHUP are reported all the same.
        pollfd fds[2] = {{fd, 0, 0}, {wake, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) != 0)
                return;
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                onClosed();
                return;
            }
        }
    });
}

StandardOutputWatch::~StandardOutputWatch()
{
    const std::uint64_t one = 1;
    // An eventfd takes 8 bytes whole or not at all; it cannot fail here.
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    poller_.join();
}

} // namespace korvane::platform
