#include "ui/PendingAnswers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using korvane::ui::PendingAnswers;
using Added = PendingAnswers::Added;

namespace {

std::vector<QString> namesOf(const std::vector<PendingAnswers::Answer>& answers)
{
    std::vector<QString> names;
    for (const auto& answer : answers)
        names.push_back(answer.ip + "/" + answer.interfaceName + "=" + answer.name);
    return names;
}

} // namespace

TEST(PendingAnswers, ASenderWaitsOnceWithItsLatestNameInTheOrderItWasFirstHeard)
{
    PendingAnswers pending(8);
    EXPECT_EQ(pending.add("10.0.0.1", "tamble-a", "eth0"), Added::FirstWaiting);
    EXPECT_EQ(pending.add("10.0.0.2", "ruskel", "eth0"), Added::Joined);
    EXPECT_EQ(pending.add("10.0.0.1", "tamble-b", "eth0"), Added::Joined) << "answered again before it was taken";
    EXPECT_EQ(pending.add("10.0.0.1", "vispen", "eth1"), Added::Joined) << "the same address on another link";

    bool more = true;
    EXPECT_EQ(namesOf(pending.take(10, more)),
              (std::vector<QString>{"10.0.0.1/eth0=tamble-b", "10.0.0.2/eth0=ruskel", "10.0.0.1/eth1=vispen"}));
    EXPECT_FALSE(more);
    EXPECT_EQ(pending.add("10.0.0.1", "tamble-c", "eth0"), Added::FirstWaiting)
        << "once all was taken, the taker must be told again";
}

TEST(PendingAnswers, ATakerComesBackForWhatIsLeftAndAFullInboxDropsOnlyNewSenders)
{
    PendingAnswers pending(3);
    pending.add("10.0.0.1", "a", "eth0");
    pending.add("10.0.0.2", "b", "eth0");
    pending.add("10.0.0.3", "c", "eth0");
    EXPECT_EQ(pending.add("10.0.0.4", "d", "eth0"), Added::Dropped);
    EXPECT_EQ(pending.add("10.0.0.3", "c2", "eth0"), Added::Joined) << "a waiting sender is still updated";

    bool more = false;
    EXPECT_EQ(namesOf(pending.take(2, more)), (std::vector<QString>{"10.0.0.1/eth0=a", "10.0.0.2/eth0=b"}));
    EXPECT_TRUE(more);
    EXPECT_EQ(pending.add("10.0.0.1", "a2", "eth0"), Added::Joined) << "taken, so it waits anew, behind 10.0.0.3";
    EXPECT_EQ(pending.add("10.0.0.3", "c3", "eth0"), Added::Joined);
    EXPECT_EQ(namesOf(pending.take(5, more)), (std::vector<QString>{"10.0.0.3/eth0=c3", "10.0.0.1/eth0=a2"}));
    EXPECT_FALSE(more);
}

TEST(PendingAnswers, ManySendersOnOneThreadAndATakerOnAnotherLoseNoSender)
{
    constexpr int Senders = 2000;
    PendingAnswers pending(Senders);
    std::atomic<bool> networkDone = false;
    std::thread network([&] {
        for (int round = 0; round < 3; ++round)
            for (int sender = 0; sender < Senders; ++sender)
                pending.add(QString::number(sender), QString::number(round), "eth0");
        networkDone = true;
    });
    std::vector<int> lastRound(Senders, -1);
    const auto takeAll = [&] {
        bool more = true;
        while (more)
            for (const auto& answer : pending.take(64, more))
                lastRound[static_cast<std::size_t>(answer.ip.toInt())] = answer.name.toInt();
    };
    while (!networkDone)
        takeAll();
    network.join();
    takeAll();
    for (int sender = 0; sender < Senders; ++sender)
        EXPECT_EQ(lastRound[static_cast<std::size_t>(sender)], 2) << "sender " << sender << " was last heard in round 2";
}
