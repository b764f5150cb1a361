#include "services/console/ConsoleCheckQueue.h"

#include "platform/Async.h"
#include "platform/ConsoleProbe.h"
#include "platform/EventLoopDispatcher.h"
#include "tests/fakes/FakeConsoleProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace KeServices::Console;
using korvane::fakes::FakeConsoleProbe;
using korvane::platform::ConsoleAnswer;
using korvane::platform::EventLoopDispatcher;

namespace {

QString address(int n)
{
    return QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1);
}

ConsoleAnswer http(int status)
{
    ConsoleAnswer answer;
    answer.kind = ConsoleAnswer::Kind::Http;
    answer.httpStatus = status;
    return answer;
}

std::vector<QString> startedAddresses(const FakeConsoleProbe& probe)
{
    std::vector<QString> addresses;
    for (const auto& started : probe.started())
        addresses.push_back(started.address);
    return addresses;
}

class ConsoleCheckQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeConsoleProbe> probe = std::make_shared<FakeConsoleProbe>();
    EventLoopDispatcher owner;
    struct Heard {
        QString address;
        ConsoleAnswer answer;
        std::thread::id thread;
    };
    std::vector<Heard> heard;
    std::unique_ptr<ConsoleCheckQueue> queue =
        std::make_unique<ConsoleCheckQueue>(probe, owner, [this](const QString& address, const ConsoleAnswer& answer) {
            heard.push_back({address, answer, std::this_thread::get_id()});
        });
};

TEST_F(ConsoleCheckQueueTest, RunsSixteenAtOnceAndTheRestInTheOrderAsked)
{
    for (int i = 0; i < 20; ++i)
        queue->request(address(i));
    ASSERT_EQ(probe->started().size(), 16u);
    EXPECT_EQ(queue->waiting(), 4u);
    for (const auto& started : probe->started())
        EXPECT_EQ(started.port, 8080);

    // Two answers free two places, taken by the two longest waiting.
    ASSERT_TRUE(probe->answer(address(5), http(200)));
    ASSERT_TRUE(probe->answer(address(0), http(200)));
    EXPECT_EQ(probe->started().size(), 16u) << "a place frees on the owner's thread, not the probe's";
    owner.drain();
    const auto started = startedAddresses(*probe);
    ASSERT_EQ(started.size(), 18u);
    EXPECT_EQ(started[16], address(16));
    EXPECT_EQ(started[17], address(17));
    EXPECT_EQ(queue->running(), 16u);

    while (probe->unanswered() > 0) {
        for (const auto& check : probe->started())
            probe->answer(check.address, http(204));
        owner.drain();
    }
    EXPECT_EQ(probe->started().size(), 20u);
    EXPECT_EQ(heard.size(), 20u);
    EXPECT_TRUE(queue->idle());
}

TEST_F(ConsoleCheckQueueTest, ChecksAnAddressOnceAtATime)
{
    for (int i = 0; i < 16; ++i)
        queue->request(address(i));
    queue->request(address(20));
    struct Case {
        QString address;
        const char* reason;
    };
    const Case cases[] = {
        {address(3), "running"},
        {address(20), "waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        queue->request(c.address);
        EXPECT_EQ(probe->started().size(), 16u);
        EXPECT_EQ(queue->waiting(), 1u);
    }

    ASSERT_TRUE(probe->answer(address(3), http(200)));
    owner.drain();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(startedAddresses(*probe).back(), address(20)) << "the waiting request runs once, not twice";
    queue->request(address(3));
    EXPECT_EQ(queue->waiting(), 1u) << "once answered, a later answer to a search checks again";
}

TEST_F(ConsoleCheckQueueTest, DeliversAnswersFromTheProbesThreadOnTheOwners)
{
    for (int i = 0; i < 3; ++i)
        queue->request(address(i));
    std::thread probeThread([&] {
        for (int i = 0; i < 3; ++i)
            probe->answer(address(i), http(200 + i));
    });
    probeThread.join();
    EXPECT_TRUE(heard.empty());
    owner.runUntil([&] { return heard.size() == 3; }, std::chrono::seconds(5));
    ASSERT_EQ(heard.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(heard[i].address, address(i));
        EXPECT_EQ(heard[i].answer.httpStatus, 200 + i);
        EXPECT_EQ(heard[i].thread, std::this_thread::get_id());
    }
}

// Counts the steps posted to the owner's loop.
class CountingDispatcher final : public korvane::platform::Dispatcher {
public:
    korvane::platform::Async<void> RunAsync(korvane::platform::DispatchPriority priority,
                                            std::function<void()> work) override
    {
        ++posted;
        return loop.RunAsync(priority, std::move(work));
    }

    EventLoopDispatcher loop;
    int posted = 0;
};

TEST(ConsoleCheckQueueBatches, AnswersThatArriveBeforeTheOwnersTurnTakeOneStepInTheirOrder)
{
    auto probe = std::make_shared<FakeConsoleProbe>();
    CountingDispatcher owner;
    std::vector<QString> heard;
    ConsoleCheckQueue queue(probe, owner, [&](const QString& address, const ConsoleAnswer&) { heard.push_back(address); });
    for (int i = 0; i < 20; ++i)
        queue.request(address(i));
    std::thread probeThread([&] {
        for (int i : {3, 0, 7})
            probe->answer(address(i), http(200));
    });
    probeThread.join();
    EXPECT_EQ(owner.posted, 1) << "one step for the three";
    owner.loop.drain();
    EXPECT_EQ(heard, (std::vector<QString>{address(3), address(0), address(7)}));
    EXPECT_EQ(queue.running(), 16u) << "each answer's place went to one waiting";

    ASSERT_TRUE(probe->answer(address(1), http(200)));
    EXPECT_EQ(owner.posted, 2) << "an answer after the step takes one of its own";
    owner.loop.drain();
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(ConsoleCheckQueueTest, SaysNothingOnceDestroyed)
{
    for (int i = 0; i < 3; ++i)
        queue->request(address(i));
    // One answer is posted before the queue goes, one arrives after.
    ASSERT_TRUE(probe->answer(address(0), http(200)));
    queue.reset();
    ASSERT_TRUE(probe->answer(address(1), http(200)));
    owner.drain();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(probe->started().size(), 3u);
}

} // namespace
