#include "support/testbed/ScopedNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace korvane::testbed {

ScopedNamespace::ScopedNamespace(const std::string& netns)
{
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0)
        throw std::system_error(errno, std::generic_category(), "open own network namespace");
    const int target = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (target < 0 || ::setns(target, CLONE_NEWNET) < 0) {
        const int error = errno;
        if (target >= 0)
            ::close(target);
        ::close(home_);
        throw std::system_error(error, std::generic_category(), "enter network namespace " + netns);
    }
    ::close(target);
}

ScopedNamespace::~ScopedNamespace()
{
    // Staying in a test namespace would send later traffic to the wrong place.
    if (::setns(home_, CLONE_NEWNET) < 0) {
        std::fprintf(stderr, "cannot return to the original network namespace: %s\n", std::strerror(errno));
        std::abort();
    }
    ::close(home_);
}

} // namespace korvane::testbed
