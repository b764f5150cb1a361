#include "platform/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

using korvane::platform::nameThisThread;

namespace {

std::string nameOn(const char* role)
{
    std::string seen;
    std::thread([&] {
        nameThisThread(role);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
    }).join();
    return seen;
}

} // namespace

TEST(ThreadName, ARoleTooLongForTheKernelIsCutRatherThanTheNameRefused)
{
    EXPECT_EQ(nameOn("console"), "korvane-console");
    EXPECT_EQ(nameOn("notifications"), "korvane-notific") << "cut to the kernel's fifteen bytes";
}
