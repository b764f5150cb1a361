#include "platform/sqlite/SqliteHistoryReader.h"

#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "tests/history/HistoryTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::macOf;
using korvane::tests::sighting;
using korvane::tests::withinBound;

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

// korvane-scan, often root from a timer, reads what the user's korvane
// refuses to, and says why in the system's words where it has some.
TEST(HistoryReader, SaysWhyAHistoryInItsPlaceCannotBeRead)
{
    struct Row {
        std::function<bool(const QString& folder, const QString& path)> plant; // false: the machine cannot make it
        const char* at;      // the path said, after the history's
        const char* failure; // empty: none yet, which is no failure
        const char* reason;
    };
    const Row rows[] = {
        {[](const QString&, const QString&) { return true; }, "", "", "no history yet"},
        {[](const QString&, const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, "",
         "not a regular file, left as it is", "a FIFO"},
        {[](const QString& folder, const QString& path) {
             writeHistory(folder + QStringLiteral("/../theirs"), {sighting("10.0.0.5", "W10A<theirs>", 1, 1)});
             return QFile::link(historyPath(folder + QStringLiteral("/../theirs")), path);
         },
         "", "a symbolic link, never followed", "a link to another history"},
        {[](const QString& folder, const QString& path) {
             writeHistory(folder, {sighting("10.0.0.5", "W10A<1>", 1, 1)});
             return QFile::link(QStringLiteral("/nowhere"), path + QStringLiteral("-wal"));
         },
         "-wal", "a symbolic link, never followed", "a link in the journal's place"},
        {[](const QString&, const QString& path) {
             SqliteConnection theirs(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
             theirs.execute("PRAGMA application_id = 305419896; CREATE TABLE device (x)");
             return true;
         },
         "", "another application's database (application_id 305419896)", "another application's database"},
        {[](const QString& folder, const QString& path) {
             writeHistory(folder, {sighting("10.0.0.5", "W10A<1>", 1, 1)});
             return ::geteuid() != 0 && ::chmod(QFile::encodeName(path).constData(), 0) == 0;
         },
         "", "Permission denied", "a file it may not read (never so for root)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/korvane");
        const QString path = historyPath(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!row.plant(folder, path)) {
            std::printf("not on this machine: %s\n", row.reason);
            continue;
        }
        std::unique_ptr<SqliteHistoryReader> reader;
        withinBound(path, [&] { reader = std::make_unique<SqliteHistoryReader>(folder); });
        EXPECT_EQ(reader->failure(), QString::fromUtf8(row.failure));
        if (*row.failure)
            EXPECT_EQ(reader->path(), path + QLatin1String(row.at));
        EXPECT_FALSE(reader->find(macOf(1), QStringLiteral("10.0.0.5"), QStringLiteral("eth0")));
    }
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
