// The watch on standard output, on real descriptors: a pipe whose reader
// goes, and a file, which never reports a reader gone.

#include "platform/linux/StandardOutputWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using korvane::platform::StandardOutputWatch;
using namespace std::chrono_literals;

namespace {

struct Called {
    std::mutex mutex;
    std::condition_variable changed;
    int times = 0;

    void operator()()
    {
        std::lock_guard lock(mutex);
        ++times;
        changed.notify_all();
    }

    bool waitForOne(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [this] { return times > 0; });
    }
};

TEST(StandardOutputWatch, CallsOnceWhenThePipesReaderGoes)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Called called;
    {
        StandardOutputWatch watch(ends[1], [&] { called(); });
        ASSERT_EQ(::write(ends[1], "x", 1), 1) << "a reader still there: nothing to say";
        ::close(ends[0]);
        EXPECT_TRUE(called.waitForOne(10s));
    }
    ::close(ends[1]);
    EXPECT_EQ(called.times, 1);
}

TEST(StandardOutputWatch, FileNeverCallsAndTheWatchEndsWhenAsked)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Called called;
    {
        StandardOutputWatch onFile(::fileno(file), [&] { called(); });
        StandardOutputWatch onLivePipe(ends[1], [&] { called(); });
        // Whatever the watches do meanwhile, neither may call; the destructors must return.
        EXPECT_FALSE(called.waitForOne(200ms));
    }
    EXPECT_EQ(called.times, 0);
    ::close(ends[0]);
    ::close(ends[1]);
    std::fclose(file);
}

} // namespace
