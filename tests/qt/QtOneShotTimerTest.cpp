#include "platform/qt/QtOneShotTimer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace korvane::platform;
using namespace std::chrono_literals;

// Waits on the event loop, bounded, for the calls to reach `count`.
static bool reaches(const std::vector<int>& calls, std::size_t count)
{
    return QTest::qWaitFor([&] { return calls.size() >= count; }, 5000);
}

TEST(QtOneShotTimerTest, RunsTheLatestStartOnceAndNothingAfterStop)
{
    QtOneShotTimer timer;
    std::vector<int> calls;

    timer.Start(1ms, [&] { calls.push_back(1); });
    timer.Start(1ms, [&] { calls.push_back(2); });
    EXPECT_TRUE(timer.IsActive());
    ASSERT_TRUE(reaches(calls, 1));
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(calls, std::vector<int>{2}) << "a start replaces the one before";

    // A handler may start its timer again; it then runs once more.
    timer.Start(1ms, [&] {
        calls.push_back(3);
        timer.Start(1ms, [&] { calls.push_back(4); });
    });
    ASSERT_TRUE(reaches(calls, 3));
    EXPECT_EQ(calls, (std::vector<int>{2, 3, 4}));

    timer.Start(1ms, [&] { calls.push_back(5); });
    timer.Stop();
    EXPECT_FALSE(timer.IsActive());
    // Something queued after it runs: the stopped start would have run by then.
    timer.Start(20ms, [&] { calls.push_back(6); });
    ASSERT_TRUE(reaches(calls, 4));
    EXPECT_EQ(calls, (std::vector<int>{2, 3, 4, 6}));
}
