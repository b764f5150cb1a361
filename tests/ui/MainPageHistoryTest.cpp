#include "tests/ui/HistoryPageRig.h"

#include <gtest/gtest.h>

namespace korvane::tests {
namespace {

using platform::DeviceSighting;
using platform::HistoryState;
using platform::KnownDevice;

const QString Hall = QStringLiteral("tamble<Hall>z");

KnownDevice known(std::int64_t id, int host, bool newThisRun = false)
{
    KnownDevice device;
    device.id = id;
    device.mac = HistoryPageRig::macOf(host);
    device.address = QStringLiteral("10.77.0.%1").arg(host);
    device.interfaceName = QStringLiteral("eth1");
    device.shownName = QStringLiteral("Hall");
    device.deviceName = QStringLiteral("tamble");
    device.newThisRun = newThisRun;
    return device;
}

TEST(MainPageHistory, AnswersBeforeTheHistoryOpensAreRecordedWithWhatTheHostFoundOnceItDoes)
{
    HistoryPageRig rig;
    rig.answer("10.77.0.10", Hall);
    EXPECT_TRUE(rig.history.sightings().empty());
    EXPECT_EQ(rig.page->History(), nullptr);

    rig.attach();
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 1u);
    const DeviceSighting& seen = sightings.front();
    EXPECT_EQ(seen.site, HistoryPageRig::site());
    EXPECT_EQ(seen.mac, HistoryPageRig::macOf(10));
    EXPECT_EQ(seen.address, "10.77.0.10");
    EXPECT_EQ(seen.interfaceName, "eth1");
    EXPECT_EQ(seen.shownName, "Hall");
    EXPECT_EQ(seen.deviceName, "tamble");
    EXPECT_EQ(seen.model, "tamble");
    EXPECT_EQ(seen.vendor, "Maker Ltd");
    EXPECT_GT(seen.seenAt, 0);
    EXPECT_EQ(rig.page->CurrentSite(), HistoryPageRig::site());
    EXPECT_EQ(rig.page->History(), &rig.history);
}

TEST(MainPageHistory, EveryLaterAnswerIsRecordedAgainUnderItsNewName)
{
    HistoryPageRig rig;
    rig.attach();
    rig.answer("10.77.0.10", Hall);
    rig.search([&] { rig.answer("10.77.0.10", QStringLiteral("tamble<Kho>z")); });
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 2u);
    EXPECT_EQ(sightings[1].mac, HistoryPageRig::macOf(10));
    EXPECT_EQ(sightings[1].shownName, "Kho");
    EXPECT_GE(sightings[1].seenAt, sightings[0].seenAt);
}

struct SiteCase {
    QString ip;
    QString link;
    bool gatewayKnown;
    std::optional<platform::SiteKey> site; // what the sighting carries; none: nothing recorded
    const char* reason;
};

TEST(MainPageHistory, AnAnswerIsRecordedUnderTheSiteOfItsLink)
{
    const SiteCase cases[] = {
        {"10.77.0.10", "eth1", true, HistoryPageRig::site(), "the subnet and the default gateway's MAC"},
        {"10.78.0.10", "eth2", true, platform::SiteKey{"10.78.0.0/24", std::nullopt},
         "a link without a default route: a site with no gateway"},
        {"10.77.0.10", "eth1", false, std::nullopt,
         "the gateway's MAC not known yet: nothing recorded rather than under another site"},
    };
    for (const SiteCase& c : cases) {
        SCOPED_TRACE(c.reason);
        HistoryPageRig rig;
        if (!c.gatewayKnown)
            rig.neighbours->remove(QStringLiteral("10.77.0.254"), 3);
        rig.attach();
        rig.answer(c.ip, Hall, c.link);
        const auto sightings = rig.history.sightings();
        if (!c.site) {
            EXPECT_TRUE(sightings.empty());
            EXPECT_FALSE(rig.page->CurrentSite());
            continue;
        }
        ASSERT_EQ(sightings.size(), 1u);
        EXPECT_EQ(sightings.front().site, *c.site);
        EXPECT_EQ(rig.page->CurrentSite(), *c.site);
    }
}

TEST(MainPageHistory, AnswersWaitingForTheGatewayAreRecordedOnceTheNextSearchFindsIt)
{
    HistoryPageRig rig;
    rig.neighbours->remove(QStringLiteral("10.77.0.254"), 3);
    rig.attach();
    rig.answer("10.77.0.10", Hall);
    ASSERT_TRUE(rig.history.sightings().empty());
    rig.neighbours->set(QStringLiteral("10.77.0.254"), 3, HistoryPageRig::GATEWAY);
    rig.page->btnUpdateList_Click();
    rig.settle();
    const auto sightings = rig.history.sightings();
    ASSERT_EQ(sightings.size(), 1u);
    EXPECT_EQ(sightings.front().site, HistoryPageRig::site());
}

TEST(MainPageHistory, ADeviceNeverSeenOnTheSiteIsMarkedNewAndAKnownOneIsNot)
{
    HistoryPageRig rig;
    rig.history.devices.devices = {known(7, 10)};
    rig.attach();
    rig.answer("10.77.0.10", Hall); // known before this run
    rig.answer("10.77.0.11", Hall); // never seen
    EXPECT_FALSE(rig.marksOf(0).contains("mới"));
    EXPECT_TRUE(rig.marksOf(1).contains("mới"));
    ASSERT_NE(rig.page->HistoryDeviceOf(0), nullptr);
    EXPECT_EQ(rig.page->HistoryDeviceOf(0)->id, 7);
    EXPECT_EQ(rig.page->HistoryDeviceOf(1), nullptr) << "not in the history until it is read again";

    // The history has it after the search; it stays new for this run.
    rig.history.devices.devices.push_back(known(8, 11, true));
    rig.page->StatusLine_SearchEnded(true);
    rig.settle();
    ASSERT_NE(rig.page->HistoryDeviceOf(1), nullptr);
    EXPECT_EQ(rig.page->HistoryDeviceOf(1)->id, 8);
    EXPECT_TRUE(rig.marksOf(1).contains("mới"));
    EXPECT_FALSE(rig.marksOf(0).contains("mới"));
}

TEST(MainPageHistory, NothingIsRecordedOnceTheHistoryTurnsOffNorAfterItIsDetached)
{
    HistoryPageRig rig;
    rig.attach();
    rig.answer("10.77.0.10", Hall);
    rig.history.changeState({HistoryState::Kind::FullDisk, {}, QStringLiteral("SQLITE_FULL")});
    rig.settle();
    rig.answer("10.77.0.11", Hall);
    EXPECT_EQ(rig.history.sightings().size(), 1u);

    HistoryPageRig detached;
    detached.attach();
    detached.page->DetachHistory();
    detached.answer("10.77.0.10", Hall);
    EXPECT_TRUE(detached.history.sightings().empty());
    EXPECT_EQ(detached.page->History(), nullptr);
}

} // namespace
} // namespace korvane::tests
