#include "platform/sqlite/SqliteHistoryReader.h"

#include "platform/sqlite/SqliteDeviceHistory.h"
#include "tests/history/HistoryTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::macOf;
using korvane::tests::sighting;

void writeHistory(const QString& folder, std::vector<DeviceSighting> sightings)
{
    SqliteDeviceHistory history(folder);
    history.record(std::move(sightings));
    std::mutex mutex;
    std::condition_variable written;
    bool done = false;
    history.whenWritten([&] {
        std::lock_guard lock(mutex);
        done = true;
        written.notify_all();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(written.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
}

TEST(HistoryReader, FindsADeviceByItsMacElseByItsPlace)
{
    QTemporaryDir dir;
    DeviceSighting other = sighting("10.0.0.7", "W10A<other site>", 50);
    other.site.subnet = QStringLiteral("192.168.9.0/24");
    DeviceSighting sameMacElsewhere = sighting("10.0.0.20", "W10A<by mac elsewhere>", 300, 0xa1);
    sameMacElsewhere.site = other.site;
    writeHistory(dir.path(), {sighting("10.0.0.5", "W10A<by mac>", 100, 0xa1), sighting("10.0.0.6", "W10A<by place>", 200),
                              other, sameMacElsewhere});
    SqliteHistoryReader reader(dir.path());
    ASSERT_TRUE(reader.unavailable().isEmpty()) << reader.unavailable().toStdString();
    struct Row {
        std::optional<std::uint64_t> mac;
        const char* address;
        const char* interfaceName;
        QString found; // the device name, or empty for none
        const char* reason;
    };
    const Row rows[] = {
        {0xa1, "10.0.0.5", "eth0", "W10A<by mac>", "a MAC address finds its device at its address"},
        {0xa1, "10.0.0.99", "eth0", "W10A<by mac elsewhere>", "else the one seen last, on any site"},
        {std::nullopt, "10.0.0.6", "eth0", "W10A<by place>", "without one, the address and link do"},
        {0xb2, "10.0.0.6", "eth0", "W10A<by place>", "an unknown MAC address falls back to the place"},
        {std::nullopt, "10.0.0.6", "eth1", "", "another link is another place"},
        {std::nullopt, "10.0.0.7", "eth0", "W10A<other site>", "on any site"},
        {std::nullopt, "10.0.0.8", "eth0", "", "a device the history never saw"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto known = reader.find(row.mac ? std::optional(macOf(*row.mac)) : std::nullopt,
                                       QString::fromLatin1(row.address), QString::fromLatin1(row.interfaceName));
        EXPECT_EQ(known ? known->deviceName : QString(), row.found);
    }
    const auto known = reader.find(macOf(0xa1), QStringLiteral("10.0.0.5"), {});
    ASSERT_TRUE(known);
    EXPECT_EQ(known->firstSeen, 100);
    EXPECT_EQ(known->lastSeen, 100);
}

TEST(HistoryReader, WithoutAFileKnowsNothingAndMakesNone)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/korvane");
    SqliteHistoryReader reader(folder);
    EXPECT_FALSE(reader.find(macOf(1), QStringLiteral("10.0.0.1"), QStringLiteral("eth0")));
    EXPECT_FALSE(reader.unavailable().isEmpty());
    EXPECT_FALSE(QFile::exists(folder));
}

TEST(MacAddressText, ReadsBackWhatItWrites)
{
    struct Row {
        QString text;
        std::optional<std::uint64_t> value;
        const char* reason;
    };
    const Row rows[] = {
        {"02:00:5e:10:00:01", 0x02005e100001, "as text() writes it"},
        {"02:00:5E:10:00:0A", 0x02005e10000a, "upper case"},
        {"02:00:5e:10:00", std::nullopt, "five octets"},
        {"02:00:5e:10:00:01:02", std::nullopt, "seven octets"},
        {"02:00:5e:10:0:001", std::nullopt, "an octet of one digit"},
        {"02:00:5e:10:00: 1", std::nullopt, "a blank"},
        {"02-00-5e-10-00-01", std::nullopt, "dashes"},
        {"0x:00:5e:10:00:01", std::nullopt, "a hexadecimal prefix"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto mac = MacAddress::fromText(row.text);
        EXPECT_EQ(mac ? std::optional(mac->value()) : std::nullopt, row.value);
        if (mac) {
            EXPECT_EQ(MacAddress::fromValue(mac->value()), *mac);
        }
    }
}

} // namespace
