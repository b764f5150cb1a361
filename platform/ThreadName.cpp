#include "platform/ThreadName.h"

#include <pthread.h>

#include <string>

namespace korvane::platform {

void nameThisThread(const char* role)
{
    // The kernel refuses a longer name outright (sixteen bytes with its end).
    const std::string name = ("korvane-" + std::string(role)).substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
}

} // namespace korvane::platform
