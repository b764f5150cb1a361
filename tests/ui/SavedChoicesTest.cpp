// The sort and periodic search choices of the window against the settings.

#include "ui/PeriodicSearch.h"
#include "ui/PeriodicSearchChoice.h"
#include "ui/SortChoice.h"

#include "tests/fakes/FakeChoiceBox.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeSettings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvane;
using namespace std::chrono_literals;
using platform::SortOrder;

namespace {

TEST(SortChoiceTest, StartsAtTheStoredOrderAndStoresEachNewPick)
{
    struct Case {
        SortOrder stored;
        int shown;
        const char* why;
    };
    const Case cases[] = {
        {SortOrder::Arrival, 0, "the default, first in the list"},
        {SortOrder::Address, 2, "a middle choice"},
        {SortOrder::Interface, 4, "the last choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fakes::FakeSettings settings;
        settings.sorting = c.stored;
        fakes::FakeChoiceBox box;
        ui::SortChoice choice(box, settings);
        EXPECT_EQ(box.index, c.shown);
        EXPECT_EQ(settings.writes, 0) << "showing the stored order writes nothing";
    }

    fakes::FakeSettings settings;
    fakes::FakeChoiceBox box;
    ui::SortChoice choice(box, settings);
    box.pick(3);
    EXPECT_EQ(settings.sorting, SortOrder::Model);
    box.pick(3);
    EXPECT_EQ(settings.writes, 1) << "the order already stored is not written again";
    box.pick(5);
    box.pick(-1);
    EXPECT_EQ(settings.sorting, SortOrder::Model) << "a place no order has is ignored";
}

class PeriodicSearchChoiceTest : public testing::Test {
protected:
    fakes::FakeClock clock;
    fakes::FakeSettings settings;
    fakes::FakeChoiceBox box;
    std::vector<std::chrono::milliseconds> refreshes;
    ui::PeriodicSearch search{clock, [this] {
                                  refreshes.push_back(clock.now());
                                  search.searched();
                              }};
};

TEST_F(PeriodicSearchChoiceTest, TheStoredIntervalIsShownAndRunsFromTheStart)
{
    struct Case {
        std::chrono::minutes stored;
        int shown;
        std::vector<std::chrono::milliseconds> refreshes; // in the first 16 minutes
        const char* why;
    };
    const Case cases[] = {
        {0min, 0, {}, "off, the default"},
        {5min, 2, {5min, 10min, 15min}, "a stored choice"},
        {15min, 3, {15min}, "the longest"},
        {7min, 0, {}, "no choice offers it: shown off and off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fakes::FakeClock clock;
        fakes::FakeSettings settings;
        settings.periodicSearch = c.stored;
        std::vector<std::chrono::milliseconds> refreshes;
        ui::PeriodicSearch search{clock, [&] { refreshes.push_back(clock.now()); }};
        fakes::FakeChoiceBox box;
        ui::PeriodicSearchChoice choice(box, settings, search);
        EXPECT_EQ(box.index, c.shown);
        clock.advance(16min);
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(settings.writes, 0);
    }
}

TEST_F(PeriodicSearchChoiceTest, APickIsStoredAndTakesEffectAtOnce)
{
    ui::PeriodicSearchChoice choice(box, settings, search);
    clock.advance(3min);
    box.pick(1);
    EXPECT_EQ(settings.periodicSearch, 1min);
    clock.advance(150s);
    EXPECT_EQ(refreshes, (std::vector<std::chrono::milliseconds>{4min, 5min}));

    box.pick(1);
    clock.advance(30s);
    EXPECT_EQ(refreshes.size(), 3u) << "picking the running interval again keeps its wait";
    EXPECT_EQ(settings.writes, 1);

    box.pick(0);
    clock.advance(1h);
    EXPECT_EQ(settings.periodicSearch, 0min);
    EXPECT_EQ(refreshes.size(), 3u) << "off stops it";
}

} // namespace
