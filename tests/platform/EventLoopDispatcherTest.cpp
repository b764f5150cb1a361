#include "platform/EventLoopDispatcher.h"

#include "platform/Async.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace korvane::platform;
using namespace std::chrono_literals;

TEST(EventLoopDispatcher, HighWorkRunsBeforeNormalWorkPostedEarlier)
{
    EventLoopDispatcher dispatcher;
    std::string order;
    dispatcher.RunAsync(DispatchPriority::Normal, [&] { order += "a"; });
    std::thread worker([&] {
        dispatcher.RunAsync(DispatchPriority::Normal, [&] { order += "b"; });
        dispatcher.RunAsync(DispatchPriority::High, [&] { order += "H"; });
    });
    worker.join();
    dispatcher.drain();
    EXPECT_EQ(order, "Hab");
}

TEST(EventLoopDispatcher, IsCurrentOnlyOnItsOwnThread)
{
    EventLoopDispatcher dispatcher;
    EXPECT_EQ(Dispatcher::current(), &dispatcher);
    Dispatcher* seenByWorker = &dispatcher;
    std::thread([&] { seenByWorker = Dispatcher::current(); }).join();
    EXPECT_EQ(seenByWorker, nullptr);
}

TEST(EventLoopDispatcher, RunAsyncCompletesAfterTheWorkRan)
{
    EventLoopDispatcher dispatcher;
    bool ran = false;
    auto done = dispatcher.RunAsync(DispatchPriority::High, [&] { ran = true; });
    EXPECT_FALSE(done.isDone());
    dispatcher.drain();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(done.isDone());
}

TEST(EventLoopDispatcher, RunUntilGivesUpAtTheDeadline)
{
    EventLoopDispatcher dispatcher;
    EXPECT_FALSE(dispatcher.runUntil([] { return false; }, 50ms));
}
