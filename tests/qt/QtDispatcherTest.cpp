#include "platform/qt/QtDispatcher.h"

#include "platform/Async.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace korvane::platform;

TEST(QtDispatcher, HighWorkOvertakesNormalWorkPostedEarlierFromAnyThread)
{
    QtDispatcher dispatcher;
    std::string order;
    dispatcher.RunAsync(DispatchPriority::Normal, [&] { order += "A"; });
    dispatcher.RunAsync(DispatchPriority::Normal, [&] { order += "B"; });
    dispatcher.RunAsync(DispatchPriority::High, [&] { order += "C"; });
    std::thread worker([&] {
        dispatcher.RunAsync(DispatchPriority::Normal, [&] { order += "D"; });
        dispatcher.RunAsync(DispatchPriority::High, [&] { order += "E"; });
    });
    worker.join();
    EXPECT_EQ(order, "") << "work must wait for the event loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 5; }, 5000));
    EXPECT_EQ(order, "CEABD");
}

TEST(QtDispatcher, ServesTheThreadThatMadeItAndCompletesAfterTheWork)
{
    QtDispatcher dispatcher;
    EXPECT_EQ(Dispatcher::current(), &dispatcher);
    Dispatcher* seenByWorker = &dispatcher;
    std::thread([&] { seenByWorker = Dispatcher::current(); }).join();
    EXPECT_EQ(seenByWorker, nullptr);

    bool ran = false;
    auto done = dispatcher.RunAsync(DispatchPriority::Normal, [&] { ran = true; });
    EXPECT_FALSE(done.isDone());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.isDone(); }, 5000));
    EXPECT_TRUE(ran);
}

TEST(QtDispatcher, AFloodOfWorkLeavesTheLoopItsOwnEvents)
{
    QtDispatcher dispatcher;
    QEventLoop loop;
    int remaining = 1000;
    int remainingWhenLoopEventRan = -1;
    std::function<void()> step = [&] {
        if (--remaining > 0) {
            dispatcher.RunAsync(DispatchPriority::High, step);
            return;
        }
        loop.quit();
    };
    dispatcher.RunAsync(DispatchPriority::High, step);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { remainingWhenLoopEventRan = remaining; }, Qt::QueuedConnection);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(remaining, 0);
    EXPECT_GT(remainingWhenLoopEventRan, 0) << "a posted event of the loop waited for the whole flood";
}

TEST(QtDispatcher, ALongQueueWaitingAtOneWakeStillLeavesTheLoopItsOwnEvents)
{
    QtDispatcher dispatcher;
    constexpr int Items = 200;
    int ran = 0;
    int ranWhenLoopEventRan = -1;
    // Queued from another thread at once, as a flood of answers is: one wake finds them all.
    std::thread([&] {
        for (int item = 0; item < Items; ++item)
            dispatcher.RunAsync(DispatchPriority::High, [&] {
                if (ran == 0)
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [&] { ranWhenLoopEventRan = ran; }, Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                ++ran;
            });
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == Items && ranWhenLoopEventRan >= 0; }, 10000));
    EXPECT_LT(ranWhenLoopEventRan, Items) << "a quit or a paint waited behind the whole queue";
}

TEST(QtDispatcher, AStreamOfWorkFromAnotherThreadWakesTheLoopOncePerSliceNotOncePerItem)
{
    QtDispatcher dispatcher;
    constexpr int Items = 200;
    std::vector<std::chrono::steady_clock::time_point> ranAt;
    // The loop itself, not a wait that sleeps between looks and so batches on its own.
    QEventLoop loop;
    std::thread worker([&] {
        for (int item = 0; item < Items; ++item) {
            dispatcher.RunAsync(DispatchPriority::Normal, [&] {
                ranAt.push_back(std::chrono::steady_clock::now());
                if (ranAt.size() == Items)
                    loop.quit();
            });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    ASSERT_EQ(ranAt.size(), static_cast<std::size_t>(Items));
    // Items of one wake run back to back; a new wake starts a new group.
    int wakes = 1;
    for (std::size_t item = 1; item < ranAt.size(); ++item)
        wakes += ranAt[item] - ranAt[item - 1] > std::chrono::microseconds(150) ? 1 : 0;
    EXPECT_LT(wakes, Items / 4) << "each item woke the loop on its own";
}

namespace {

Task awaitOnce(Async<int> result, std::thread::id& resumedOn, int& value)
{
    value = co_await result;
    resumedOn = std::this_thread::get_id();
}

struct CountsDestruction {
    int& destroyed;
    ~CountsDestruction() { ++destroyed; }
};

template <class T>
Task awaitHolding(Async<T> pending, int& destroyed, bool& resumed)
{
    const CountsDestruction held{destroyed};
    co_await pending;
    resumed = true;
}

} // namespace

TEST(QtDispatcher, StepStartedOnTheUiThreadContinuesThereWhenAWorkerCompletes)
{
    QtDispatcher dispatcher;
    auto [result, completer] = Async<int>::create();
    std::thread::id resumedOn;
    int value = 0;
    awaitOnce(std::move(result), resumedOn, value);
    std::thread([completer = completer] { completer.complete(7); }).join();
    EXPECT_EQ(value, 0) << "resumption goes through the event loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return value == 7; }, 5000));
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(QtDispatcher, WorkThatThrowsFailsItsResultInsteadOfUnwindingTheLoop)
{
    QtDispatcher dispatcher;
    auto done = dispatcher.RunAsync(DispatchPriority::Normal, [] { throw std::runtime_error("boom"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isDone(); }, 5000));
    EXPECT_THROW(done.await_resume(), std::runtime_error);
}

TEST(QtDispatcher, WorkStillQueuedWhenItGoesIsDropped)
{
    bool ran = false;
    {
        QtDispatcher dispatcher;
        dispatcher.RunAsync(DispatchPriority::High, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// A window that quits with such work queued frees the coroutine waiting on
// it, and what its frame holds, without resuming it.
TEST(QtDispatcher, ACoroutineWaitingOnWorkItDropsEndsUnresumed)
{
    struct Case {
        const char* why;
        std::function<void(QtDispatcher&, int& destroyed, bool& resumed)> queue;
    };
    const Case cases[] = {
        {"a worker's step waits for work on the UI thread",
         [](QtDispatcher& dispatcher, int& destroyed, bool& resumed) {
             std::thread([&] {
                 auto step = dispatcher.RunAsync(DispatchPriority::High, [] {});
                 awaitHolding(step, destroyed, resumed);
             }).join();
         }},
        {"a UI step's resumption is queued by the worker that completed its operation",
         [](QtDispatcher&, int& destroyed, bool& resumed) {
             auto [result, completer] = Async<int>::create();
             awaitHolding(std::move(result), destroyed, resumed);
             std::thread([completer = completer] { completer.complete(1); }).join();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int destroyed = 0;
        bool resumed = false;
        {
            QtDispatcher dispatcher;
            c.queue(dispatcher, destroyed, resumed);
            EXPECT_EQ(destroyed, 0) << "waits while the work is queued";
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(resumed);
    }
}
