#include "ui/ListedDevices.h"

#include "tests/ui/HistoryPageRig.h"

#include <gtest/gtest.h>

namespace korvane::tests {
namespace {

using platform::KnownDevice;

const QString Hall = QStringLiteral("tamble<Hall>z");

KnownDevice known(std::int64_t id, int host, platform::HistoryTime firstSeen, bool newThisRun, QString note)
{
    KnownDevice device;
    device.id = id;
    device.mac = HistoryPageRig::macOf(host);
    device.address = QStringLiteral("10.77.0.%1").arg(host);
    device.interfaceName = QStringLiteral("eth1");
    device.shownName = QStringLiteral("Hall");
    device.deviceName = QStringLiteral("tamble");
    device.firstSeen = firstSeen;
    device.lastSeen = firstSeen + 60'000;
    device.note = std::move(note);
    device.newThisRun = newThisRun;
    return device;
}

TEST(ListedDevices, EachListedRowWithWhatTheHostFoundAndWhatTheHistoryHolds)
{
    HistoryPageRig rig;
    const KnownDevice before = known(7, 10, 1'700'000'000'000, false, QStringLiteral("tủ điện\ntầng 2"));
    const KnownDevice away = known(9, 12, 1'700'000'100'000, false, QStringLiteral("kho"));
    rig.history.devices.devices = {before, away};
    rig.attach();
    rig.search([&] {
        rig.answer("10.77.0.10", Hall);
        rig.answer("10.77.0.11", Hall);
        // Recorded by the end of the search, first seen in this run.
        rig.history.devices.devices.push_back(known(8, 11, 1'800'000'000'000, true, QString()));
    });

    const auto devices = ui::listedDevices(rig.page->Rows(), rig.page->HistoryLink());
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].address, "10.77.0.10");
    EXPECT_EQ(devices[0].name, "Hall");
    EXPECT_EQ(devices[0].realName, "tamble");
    EXPECT_EQ(devices[0].model, QStringLiteral("tamble"));
    EXPECT_EQ(devices[0].interface, "eth1");
    EXPECT_EQ(devices[0].mac, QStringLiteral("00:1a:2b:00:00:0a"));
    EXPECT_EQ(devices[0].vendor, QStringLiteral("Maker Ltd"));
    EXPECT_EQ(devices[0].subnet, QStringLiteral("local"));

    struct Remembered {
        const char* address;
        bool isNew;
        platform::HistoryTime firstSeen;
        QString note;
        const char* reason;
    };
    const Remembered remembered[] = {
        {"10.77.0.10", false, before.firstSeen, before.note, "seen on an earlier visit"},
        {"10.77.0.11", true, 1'800'000'000'000, QString(), "first seen in this run: this run's times"},
        {"10.77.0.12", false, away.firstSeen, away.note, "absent, with its note"},
    };
    for (std::size_t i = 0; i < std::size(remembered); ++i) {
        const Remembered& r = remembered[i];
        SCOPED_TRACE(r.reason);
        EXPECT_EQ(devices[i].address, r.address);
        ASSERT_TRUE(devices[i].history);
        EXPECT_TRUE(devices[i].history->known);
        EXPECT_EQ(devices[i].history->isNew, r.isNew);
        EXPECT_EQ(devices[i].history->firstSeenMs, r.firstSeen);
        EXPECT_EQ(devices[i].history->lastSeenMs, r.firstSeen + 60'000);
        EXPECT_EQ(devices[i].history->note, r.note);
    }
}

TEST(ListedDevices, WithoutAHistoryNoRowSaysWhatItHolds)
{
    HistoryPageRig rig;
    rig.answer("10.77.0.10", Hall);
    const auto devices = ui::listedDevices(rig.page->Rows(), rig.page->HistoryLink());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_FALSE(devices[0].history);
}

} // namespace
} // namespace korvane::tests
