#include "ui/PeriodicSearch.h"

#include "tests/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// Records when each refresh ran; a refresh tells the search it started, as the page's does.
class PeriodicSearchTest : public ::testing::Test {
protected:
    fakes::FakeClock clock;
    std::vector<std::chrono::milliseconds> refreshes;
    ui::PeriodicSearch search{clock, [this] {
                                  refreshes.push_back(clock.now());
                                  search.searched();
                              }};
};

TEST_F(PeriodicSearchTest, IsOffUntilAnIntervalIsChosen)
{
    clock.advance(2h);
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(PeriodicSearchTest, RefreshesAtEachIntervalOfTheChoice)
{
    search.setInterval(5min);
    clock.advance(16min);
    EXPECT_EQ(refreshes, (std::vector<std::chrono::milliseconds>{5min, 10min, 15min}));
}

TEST_F(PeriodicSearchTest, AChangeCountsFromItsMomentAndOffStopsIt)
{
    search.setInterval(15min);
    clock.advance(10min);
    search.setInterval(1min);
    clock.advance(2min);
    search.setInterval(0min);
    clock.advance(1h);
    EXPECT_EQ(refreshes, (std::vector<std::chrono::milliseconds>{11min, 12min}));
}

TEST_F(PeriodicSearchTest, ASearchOfTheUserRestartsTheWait)
{
    search.setInterval(5min);
    clock.advance(4min);
    search.searched();
    clock.advance(4min);
    EXPECT_TRUE(refreshes.empty()) << "a refresh one minute after the user's own";
    clock.advance(1min);
    EXPECT_EQ(refreshes, (std::vector<std::chrono::milliseconds>{9min}));
}

TEST_F(PeriodicSearchTest, ARefreshThatDoesNotReportItselfStillRepeats)
{
    fakes::FakeClock quietClock;
    int count = 0;
    ui::PeriodicSearch quiet{quietClock, [&count] { ++count; }};
    quiet.setInterval(1min);
    quietClock.advance(3min);
    EXPECT_EQ(count, 3);
}

} // namespace
