#include "platform/Async.h"
#include "platform/EventLoopDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace korvane::platform;
using namespace std::chrono_literals;

namespace {

Task awaitAndRecord(Async<int> pending, std::thread::id& resumedOn, int& value)
{
    value = co_await pending;
    resumedOn = std::this_thread::get_id();
}

Task awaitFailure(Async<void> pending, std::string& message)
{
    try {
        co_await pending;
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
}

} // namespace

TEST(Async, StepStartedOnADispatcherThreadContinuesThere)
{
    EventLoopDispatcher dispatcher;
    auto [pending, completer] = Async<int>::create();
    std::thread::id resumedOn;
    int value = 0;
    awaitAndRecord(pending, resumedOn, value);

    std::thread worker([completer = completer] { completer.complete(7); });
    worker.join();
    EXPECT_EQ(value, 0) << "must not resume on the completing thread";

    ASSERT_TRUE(dispatcher.runUntil([&] { return value == 7; }, 5s));
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(Async, StepWithoutHomeContinuesWhereTheOperationCompleted)
{
    std::thread::id resumedOn;
    std::thread::id workerId;
    int value = 0;
    std::thread starter([&] {
        auto [pending, completer] = Async<int>::create();
        awaitAndRecord(pending, resumedOn, value);
        std::thread worker([&, completer = completer] {
            workerId = std::this_thread::get_id();
            completer.complete(3);
        });
        worker.join();
    });
    starter.join();
    EXPECT_EQ(value, 3);
    EXPECT_EQ(resumedOn, workerId);
}

TEST(Async, CompletedOperationDoesNotSuspend)
{
    EventLoopDispatcher dispatcher;
    std::thread::id resumedOn;
    int value = 0;
    awaitAndRecord(Async<int>::completed(5), resumedOn, value);
    EXPECT_EQ(value, 5) << "an operation already done goes on at once";
}

TEST(Async, FailureRethrowsAtTheAwaitAndFirstOutcomeWins)
{
    EventLoopDispatcher dispatcher;
    auto [pending, completer] = Async<void>::create();
    std::string message;
    awaitFailure(pending, message);
    completer.fail(std::make_exception_ptr(std::runtime_error("bind refused")));
    completer.complete();
    ASSERT_TRUE(dispatcher.runUntil([&] { return !message.empty(); }, 5s));
    EXPECT_EQ(message, "bind refused");
}
