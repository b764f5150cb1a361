#include "platform/sqlite/SqliteHistoryStore.h"

#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/history/HistoryTestFiles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::macOf;
using korvane::tests::sighting;
using korvane::tests::siteA;
using korvane::tests::siteB;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        reopen();
    }

    void reopen(SqliteHistoryStore::Limits limits = {})
    {
        store.reset();
        opened = openHistory(dir.path(), QDateTime::currentDateTime());
        ASSERT_EQ(opened.state.kind, HistoryState::Kind::Opened) << opened.state.detail.toStdString();
        store = std::make_unique<SqliteHistoryStore>(*opened.connection, limits);
    }

    std::vector<KnownDevice> devices(const SiteKey& site = siteA(), HistoryTime runStartedAt = 0)
    {
        return store->devicesOf(site, runStartedAt).devices;
    }

    QTemporaryDir dir;
    OpenedHistory opened;
    std::unique_ptr<SqliteHistoryStore> store;
};

QStringList addressesOf(const std::vector<KnownDevice>& devices)
{
    QStringList addresses;
    for (const KnownDevice& device : devices)
        addresses << device.address;
    return addresses;
}

// Which answers are one device and which are two, and what each keeps of
// its past.
TEST_F(StoreTest, TellsDevicesApartByMacElsePlace)
{
    struct Row {
        std::vector<DeviceSighting> answers;
        QStringList addresses;     // the devices kept, in the order first seen
        QStringList earlier;       // of the first device, newest first
        QStringList earlierNames;  // of the first device, newest first
        const char* reason;
        QStringList earlierDeviceNames = {}; // of the first device, newest first
    };
    auto onLink = [](DeviceSighting s, const char* link) {
        s.interfaceName = QString::fromLatin1(link);
        return s;
    };
    auto onSite = [](DeviceSighting s, SiteKey site) {
        s.site = site;
        return s;
    };
    // Answered in the run that began at `run`, so what that run saw before has answered too.
    auto inRun = [](DeviceSighting s, HistoryTime run) {
        s.runStartedAt = run;
        return s;
    };
    // As the window records an answer: the name it shows, and the device's own.
    auto named = [](DeviceSighting s, const char* shown, const char* device) {
        s.shownName = QString::fromUtf8(shown);
        s.deviceName = QString::fromUtf8(device);
        return s;
    };
    const Row rows[] = {
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), sighting("10.0.0.9", "W10A<1>", 2, 0xa1)},
         {"10.0.0.9"}, {"10.0.0.5"}, {}, "a MAC address is one device wherever DHCP puts it"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), sighting("10.0.0.5", "W10A<2>", 2, 0xa1)},
         {"10.0.0.5"}, {}, {"W10A<1>"}, "a renamed device keeps its old name", {"W10A<1>"}},
        {{sighting("10.0.0.5", "W10A<1>", 1), sighting("10.0.0.5", "W10A<2>", 2)},
         {"10.0.0.5"}, {}, {"W10A<1>"}, "without a MAC address, the address and link are the key", {"W10A<1>"}},
        {{named(sighting("10.0.0.5", "", 1, 0xa1), "Kho", "W10A"), named(sighting("10.0.0.5", "", 2, 0xa1), "Kho hàng", "W10A")},
         {"10.0.0.5"}, {}, {"Kho"}, "a device renamed where it shows its name keeps the name it was listed under"},
        {{named(sighting("10.0.0.5", "", 1, 0xa1), "", "W10A"), named(sighting("10.0.0.5", "", 2, 0xa1), "", "W10B")},
         {"10.0.0.5"}, {}, {"W10A"}, "without a shown name, the device's own name is the one listed", {"W10A"}},
        {{named(sighting("10.0.0.5", "", 1, 0xa1), "Kho", "W10A"), named(sighting("10.0.0.5", "", 2, 0xa1), "Kho", "W10B")},
         {"10.0.0.5"}, {}, {}, "a new device name under the same shown name is kept apart from the listed one", {"W10A"}},
        {{named(sighting("10.0.0.5", "", 1, 0xa1), "Kho", "W10A"), named(sighting("10.0.0.5", "", 2, 0xa1), "Xưởng", "W10A")},
         {"10.0.0.5"}, {}, {"Kho"}, "a new shown name leaves the device's own name as it was", {}},
        {{sighting("10.0.0.5", "W10A<1>", 1), sighting("10.0.0.6", "W10A<1>", 2)},
         {"10.0.0.5", "10.0.0.6"}, {}, {}, "without a MAC address, another address is another device"},
        {{sighting("10.0.0.5", "W10A<1>", 1), onLink(sighting("10.0.0.5", "W10A<1>", 2), "eth1")},
         {"10.0.0.5", "10.0.0.5"}, {}, {}, "the same address on another link is another device"},
        {{sighting("10.0.0.5", "W10A<1>", 1), sighting("10.0.0.5", "W10A<1>", 2, 0xa1),
          sighting("10.0.0.7", "W10A<1>", 3, 0xa1)},
         {"10.0.0.7"}, {"10.0.0.5"}, {}, "a device seen before its MAC address was known is adopted by it"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), sighting("10.0.0.5", "W10A<1>", 2)},
         {"10.0.0.5"}, {}, {}, "a lapsed neighbour entry does not make a second device"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), sighting("10.0.0.5", "W10A<1>", 2, 0xb2)},
         {"10.0.0.5", "10.0.0.5"}, {}, {}, "two MAC addresses at one address are two devices"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), onSite(sighting("10.0.0.5", "W10A<1>", 2, 0xa1), siteB())},
         {"10.0.0.5"}, {}, {}, "a MAC address seen on another site is a device there, and stays one here"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), inRun(sighting("10.0.0.9", "W10A<1>", 2, 0xa1), 1)},
         {"10.0.0.5", "10.0.0.9"}, {}, {}, "one MAC address answering at two addresses in one run is a device at each"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), sighting("10.0.0.9", "W10A<1>", 2, 0xa1),
          inRun(sighting("10.0.0.5", "W10A<1>", 3, 0xa1), 2)},
         {"10.0.0.9", "10.0.0.5"}, {"10.0.0.5"}, {}, "a moved device's old address answering again later in the run is a device of its own"},
        {{sighting("10.0.0.5", "W10A<1>", 1, 0xa1), sighting("10.0.0.5", "W10A<1>", 2),
          inRun(sighting("10.0.0.5", "W10A<1>", 3, 0xa1), 2)},
         {"10.0.0.5"}, {}, {}, "an answer read before its MAC address, then with it, is the MAC's device once"},
        {{sighting("10.0.0.5", "W10A<1>", 1), onSite(sighting("10.0.0.5", "W10A<1>", 2), siteB())},
         {"10.0.0.5"}, {}, {}, "without a MAC address, another site's device stays there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        opened.connection->execute("DELETE FROM site");
        for (const DeviceSighting& s : row.answers)
            store->record(std::span(&s, 1));
        const std::vector<KnownDevice> kept = devices();
        EXPECT_EQ(addressesOf(kept), row.addresses);
        if (kept.empty())
            continue;
        QStringList earlier, earlierNames, earlierDeviceNames;
        for (const EarlierValue& value : kept[0].earlierAddresses)
            earlier << value.value;
        for (const EarlierValue& value : kept[0].earlierNames)
            earlierNames << value.value;
        for (const EarlierValue& value : kept[0].earlierDeviceNames)
            earlierDeviceNames << value.value;
        EXPECT_EQ(earlier, row.earlier);
        EXPECT_EQ(earlierNames, row.earlierNames);
        EXPECT_EQ(earlierDeviceNames, row.earlierDeviceNames);
    }
}

// A technician visits customer A, then B, then A again, with the same device.
TEST_F(StoreTest, KeepsADeviceOfEachSiteApart)
{
    DeviceSighting atA = sighting("10.0.0.5", "W10A<1>", 100, 0xa1);
    store->record(std::span(&atA, 1));
    store->setNote(devices(siteA())[0].id, QStringLiteral("customer A"));

    DeviceSighting atB = sighting("10.0.0.7", "W10A<2>", 200, 0xa1);
    atB.site = siteB();
    store->record(std::span(&atB, 1));
    const std::vector<KnownDevice> onB = devices(siteB(), 200);
    ASSERT_EQ(onB.size(), 1u);
    EXPECT_TRUE(onB[0].newThisRun) << "new at B, though known at A";
    EXPECT_EQ(onB[0].note, QString()) << "A's note stays at A";
    EXPECT_TRUE(onB[0].earlierAddresses.empty());
    EXPECT_TRUE(onB[0].earlierNames.empty());

    atA.seenAt = atA.runStartedAt = 300;
    store->record(std::span(&atA, 1));
    const std::vector<KnownDevice> onA = devices(siteA(), 300);
    ASSERT_EQ(onA.size(), 1u);
    EXPECT_FALSE(onA[0].newThisRun) << "back at A it is known";
    EXPECT_EQ(onA[0].firstSeen, 100);
    EXPECT_EQ(onA[0].note, QStringLiteral("customer A"));
    EXPECT_TRUE(onA[0].earlierAddresses.empty()) << "what it was at B is not A's past";
    EXPECT_TRUE(onA[0].earlierNames.empty());
    EXPECT_EQ(devices(siteB()).size(), 1u);
}

// One host answering at 200 aliases on two visits, then at one more, which
// answers first, on a third.
TEST_F(StoreTest, OneMacAtManyAddressesIsADeviceAtEach)
{
    constexpr int ALIASES = 200;
    const auto alias = [](int i) { return QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1); };
    const struct {
        HistoryTime run;
        int extra; // aliases answering before the others, new on this visit
        const char* reason;
    } visits[] = {{1000, 0, "the first visit"}, {5000, 0, "the same answers again"}, {9000, 1, "one alias more"}};
    for (const auto& visit : visits) {
        SCOPED_TRACE(visit.reason);
        std::vector<DeviceSighting> answers;
        for (int i = 0; i < ALIASES + visit.extra; ++i) {
            const int n = (i + ALIASES) % (ALIASES + visit.extra); // the extra ones first
            answers.push_back(sighting(alias(n), "W10A<x>", visit.run + i, 0xa1));
            answers.back().runStartedAt = visit.run;
        }
        store->record(answers);
        const std::vector<KnownDevice> kept = devices(siteA(), visit.run);
        ASSERT_EQ(kept.size(), std::size_t(ALIASES + visit.extra));
        const int fresh = int(std::count_if(kept.begin(), kept.end(), [](const KnownDevice& d) { return d.newThisRun; }));
        const int answered = int(std::count_if(kept.begin(), kept.end(), [](const KnownDevice& d) { return d.answered; }));
        EXPECT_EQ(fresh, visit.run == 1000 ? ALIASES : visit.extra);
        EXPECT_EQ(answered, ALIASES + visit.extra);
        EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM earlier_value"), 0) << "no alias moved to another";
    }
}

TEST_F(StoreTest, KeepsEveryFieldAndWhenItWasSeen)
{
    DeviceSighting first = sighting("10.0.0.5", "W10A<Hall>", 1000, 0x0242ac110002);
    first.shownName = QStringLiteral("Hall");
    first.vendor = QStringLiteral("Maker Ltd");
    DeviceSighting second = first;
    second.address = QStringLiteral("10.0.0.8");
    second.vendor.clear(); // the registry did not know it this time
    second.seenAt = second.runStartedAt = 5000;
    store->record(std::span(&first, 1));
    store->record(std::span(&second, 1));

    const std::vector<KnownDevice> kept = devices(siteA(), 3000);
    ASSERT_EQ(kept.size(), 1u);
    const KnownDevice& d = kept[0];
    EXPECT_EQ(d.mac, macOf(0x0242ac110002));
    EXPECT_EQ(d.address, "10.0.0.8");
    EXPECT_EQ(d.interfaceName, "eth0");
    EXPECT_EQ(d.shownName, "Hall");
    EXPECT_EQ(d.deviceName, "W10A<Hall>");
    EXPECT_EQ(d.model, "W10A");
    EXPECT_EQ(d.vendor, "Maker Ltd") << "an unknown maker does not erase a known one";
    EXPECT_EQ(d.firstSeen, 1000);
    EXPECT_EQ(d.lastSeen, 5000);
    EXPECT_EQ(d.earlierAddresses, (std::vector<EarlierValue>{{"10.0.0.5", 5000}}));
    EXPECT_FALSE(d.newThisRun);
    EXPECT_TRUE(d.answered);
}

TEST_F(StoreTest, MarksNewAndMissingAgainstTheRunsStart)
{
    const DeviceSighting answers[] = {
        sighting("10.0.0.1", "W10A<old, answered>", 100, 1),
        sighting("10.0.0.2", "W10A<old, silent>", 100, 2),
        sighting("10.0.0.1", "W10A<old, answered>", 2000, 1),
        sighting("10.0.0.3", "W10A<new>", 2000, 3),
    };
    store->record(answers);
    const std::vector<KnownDevice> kept = devices(siteA(), 1000);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_FALSE(kept[0].newThisRun);
    EXPECT_TRUE(kept[0].answered);
    EXPECT_FALSE(kept[1].newThisRun);
    EXPECT_FALSE(kept[1].answered) << "seen before and not answering";
    EXPECT_TRUE(kept[2].newThisRun);
    EXPECT_TRUE(kept[2].answered);
}

// Text from the network goes in as bound parameters and comes back as it came.
TEST_F(StoreTest, NetworkTextComesBackByteForByte)
{
    const QString names[] = {
        QStringLiteral("W10A'); DROP TABLE device; --"),
        QStringLiteral("W10A\"<x>\" OR 1=1"),
        QString::fromUtf8("W10A<Phòng máy 🖥>"),
        QStringLiteral("W10A") + QChar(0) + QStringLiteral("after a NUL"),
        QString(),
    };
    std::int64_t mac = 1;
    for (const QString& name : names) {
        DeviceSighting s = sighting("10.0.0.1", name, 1, mac++);
        s.vendor = name;
        store->record(std::span(&s, 1));
    }
    const std::vector<KnownDevice> kept = devices();
    ASSERT_EQ(kept.size(), std::size(names));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].deviceName, names[i]);
        EXPECT_EQ(kept[i].vendor, names[i]);
    }
}

TEST_F(StoreTest, NoteIsCutAtTheLimitWithoutSplittingACharacter)
{
    const DeviceSighting s = sighting("10.0.0.1", "W10A<1>", 1, 1);
    store->record(std::span(&s, 1));
    const std::int64_t id = devices()[0].id;
    struct Row {
        QString note;
        QString kept;
        const char* reason;
    };
    const QString full(DeviceHistory::NOTE_LIMIT, u'x');
    const QString pair = QString::fromUtf8("🖥");
    const Row rows[] = {
        {QStringLiteral("tủ điện\ntầng 2"), QStringLiteral("tủ điện\ntầng 2"), "lines as typed"},
        {full, full, "at the limit, whole"},
        {full + u'y', full, "beyond it, cut"},
        {full.left(DeviceHistory::NOTE_LIMIT - 1) + pair, full.left(DeviceHistory::NOTE_LIMIT - 1),
         "a character whose second half is beyond the limit goes whole"},
        {QString(), QString(), "an empty note clears it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        store->setNote(id, row.note);
        EXPECT_EQ(devices()[0].note, row.kept);
    }
}

TEST_F(StoreTest, DropsTheDevicesAndSitesSeenLongestAgo)
{
    reopen({3, 2});
    std::vector<DeviceSighting> answers;
    for (int i = 1; i <= 5; ++i)
        answers.push_back(sighting(QStringLiteral("10.0.0.%1").arg(i), "W10A<x>", 10 * i, std::uint64_t(i)));
    answers[1].seenAt = 1000; // the second answered last
    store->record(answers);
    EXPECT_EQ(addressesOf(devices()), (QStringList{"10.0.0.2", "10.0.0.4", "10.0.0.5"}));

    DeviceSighting onB = sighting("10.0.0.9", "W10A<b>", 2000);
    onB.site = siteB();
    DeviceSighting onC = onB;
    onC.site.subnet = QStringLiteral("192.168.1.0/24");
    onC.seenAt = 3000;
    store->record(std::span(&onB, 1));
    store->record(std::span(&onC, 1));
    EXPECT_TRUE(devices(siteA()).empty()) << "the site seen longest ago went, with its devices";
    EXPECT_EQ(devices(siteB()).size(), 1u);
    EXPECT_EQ(devices(onC.site).size(), 1u);
    EXPECT_EQ(opened.connection->integerOf("SELECT count(*) FROM earlier_value"), 0);
}

std::atomic<int> historyMessages = 0;

void countHistoryMessages(QtMsgType, const QMessageLogContext& context, const QString&)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("korvane.history"))
        ++historyMessages;
}

TEST_F(StoreTest, SaysOnceForEachBoundThatItForgets)
{
    reopen({2, 1});
    historyMessages = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countHistoryMessages);
    for (int round = 0; round < 3; ++round) {
        std::vector<DeviceSighting> answers;
        for (int i = 0; i < 3; ++i)
            answers.push_back(sighting(QStringLiteral("10.0.%1.%2").arg(round).arg(i), "W10A<x>", 10 * round + i,
                                       std::uint64_t(10 * round + i + 1)));
        DeviceSighting elsewhere = answers.back();
        elsewhere.site = siteB();
        elsewhere.mac.reset();
        answers.push_back(elsewhere);
        store->record(answers);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(historyMessages, 2) << "one for the devices of a site, one for the sites";
    EXPECT_EQ(devices(siteB()).size(), 2u) << "the two seen last";
    EXPECT_TRUE(devices(siteA()).empty()) << "of two sites last seen at the same moment, the one first seen goes";
}

TEST_F(StoreTest, NamesAndForgetsOneSiteOnly)
{
    DeviceSighting a = sighting("10.0.0.1", "W10A<a>", 1, 1);
    DeviceSighting b = sighting("10.0.0.1", "W10A<b>", 1, 2);
    b.site = siteB();
    store->record(std::span(&a, 1));
    store->record(std::span(&b, 1));
    store->nameSite(siteA(), QString::fromUtf8("Nhà máy Bình Dương"));
    EXPECT_EQ(store->devicesOf(siteA(), 0).siteName, QString::fromUtf8("Nhà máy Bình Dương"));
    EXPECT_EQ(store->devicesOf(siteB(), 0).siteName, QString());

    store->forgetSite(siteA());
    EXPECT_TRUE(devices(siteA()).empty());
    EXPECT_EQ(devices(siteB()).size(), 1u);
    store->record(std::span(&a, 1));
    EXPECT_EQ(store->devicesOf(siteA(), 0).siteName, QString()) << "a forgotten site comes back unnamed";
}

TEST_F(StoreTest, AFailedBatchWritesNothingOfIt)
{
    std::vector<DeviceSighting> answers = {sighting("10.0.0.1", "W10A<a>", 1, 1), sighting("10.0.0.2", "W10A<b>", 1, 2)};
    opened.connection->execute("CREATE TRIGGER refuse BEFORE INSERT ON device WHEN new.address = '10.0.0.2' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(store->record(answers));
    EXPECT_TRUE(devices().empty());
    opened.connection->execute("DROP TRIGGER refuse");
    store->record(answers);
    EXPECT_EQ(devices().size(), 2u);
}

} // namespace
