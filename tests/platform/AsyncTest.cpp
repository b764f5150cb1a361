#include "platform/Async.h"
#include "platform/EventLoopDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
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

// Counts its own destruction, so a test sees whether a frame was freed.
struct CountsDestruction {
    int& destroyed;
    ~CountsDestruction() { ++destroyed; }
};

Task awaitHolding(Async<void> pending, int& destroyed, bool& resumed)
{
    const CountsDestruction held{destroyed};
    co_await pending;
    resumed = true;
}

Task awaitHolding(Async<int> pending, int& destroyed, bool& resumed)
{
    const CountsDestruction held{destroyed};
    co_await pending;
    resumed = true;
}

Async<int> relayHolding(Async<int> inner, int& destroyed)
{
    const CountsDestruction held{destroyed};
    co_return co_await inner;
}

} // namespace

// A result that can no longer come ends its awaiter unresumed, freeing its
// frame and what the frame holds, and the chain of awaiters above it.
TEST(Async, AResultThatCanNoLongerComeEndsItsAwaitersUnresumed)
{
    struct Case {
        const char* why;
        int frames;
        std::function<void(int& destroyed, bool& resumed)> loseTheResult;
    };
    const Case cases[] = {
        {"the completer goes after the await", 1,
         [](int& destroyed, bool& resumed) {
             auto [pending, completer] = Async<void>::create();
             awaitHolding(pending, destroyed, resumed);
         }},
        {"the completer went before the await", 1,
         [](int& destroyed, bool& resumed) {
             auto pending = Async<void>::create().first;
             awaitHolding(pending, destroyed, resumed);
         }},
        {"the step awaited is itself ended, so its awaiter is too", 2,
         [](int& destroyed, bool& resumed) {
             auto [inner, completer] = Async<int>::create();
             auto relayed = relayHolding(inner, destroyed);
             awaitHolding(relayed, destroyed, resumed);
         }},
        {"the dispatcher goes with the work unrun", 1,
         [](int& destroyed, bool& resumed) {
             auto work = std::make_shared<int>();
             std::weak_ptr<int> workHeld = work;
             {
                 EventLoopDispatcher dispatcher;
                 auto step = dispatcher.RunAsync(DispatchPriority::High, [work] {});
                 work.reset();
                 std::thread([&] { awaitHolding(step, destroyed, resumed); }).join();
                 EXPECT_EQ(destroyed, 0) << "waits while the work is queued";
             }
             EXPECT_TRUE(workHeld.expired()) << "the dropped work is released";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int destroyed = 0;
        bool resumed = false;
        c.loseTheResult(destroyed, resumed);
        EXPECT_EQ(destroyed, c.frames);
        EXPECT_FALSE(resumed);
    }
}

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
