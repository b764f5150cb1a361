#include "platform/sqlite/HistoryFile.h"

#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "platform/sqlite/SqliteHistoryStore.h"
#include "tests/history/HistoryTestFiles.h"
#include "tests/history/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::fileBytes;
using korvane::tests::sighting;
using korvane::tests::siteA;
using Kind = HistoryState::Kind;

const QDateTime NOW(QDate(2026, 12, 26), QTime(2, 30, 5));

// A tmpfs of its own, as the state folder's disk.
class DiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!korvane::tests::privateMounts) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "CI=true needs root for the disk tests' private mounts";
            GTEST_SKIP() << "the disk tests mount file systems: root only";
        }
        ASSERT_TRUE(dir.isValid());
        disk = dir.path() + QStringLiteral("/disk");
        ASSERT_TRUE(QDir().mkpath(disk));
        mountDisk("size=512k");
        folder = disk + QStringLiteral("/state/korvane");
    }

    void TearDown() override
    {
        if (!disk.isEmpty())
            ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    }

    void mountDisk(const char* options)
    {
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, options), 0) << strerror(errno);
    }
    void remount(unsigned long flags, const char* options = nullptr)
    {
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | flags, options), 0)
            << strerror(errno);
    }
    // Fills the disk with a file of its own until it is full.
    void fill()
    {
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    void writeHistory()
    {
        OpenedHistory opened = openHistory(folder, NOW);
        ASSERT_EQ(opened.state.kind, Kind::Opened) << opened.state.detail.toStdString();
        const DeviceSighting s = sighting("10.0.0.1", "W10A<kept>", 1, 1);
        SqliteHistoryStore(*opened.connection, {}).record(std::span(&s, 1));
    }

    QTemporaryDir dir;
    QString disk;
    QString folder;
};

// How the history opens on a disk it cannot write.
TEST_F(DiskTest, AReadOnlyOrFullDiskTurnsHistoryOff)
{
    struct Row {
        bool history;    // a history written before
        bool readOnly;   // the disk remounted read-only, else filled
        const char* reason;
    };
    const Row rows[] = {
        {false, true, "a read-only disk where the folder would be made"},
        {true, true, "a read-only disk holding a history"},
        {false, false, "a full disk where the first history would be"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
        mountDisk("size=512k");
        if (row.history)
            writeHistory();
        const QByteArray before = fileBytes(historyPath(folder));
        if (row.readOnly)
            remount(MS_RDONLY);
        else
            fill();

        const OpenedHistory opened = openHistory(folder, NOW);
        EXPECT_EQ(opened.state.kind, row.readOnly ? Kind::ReadOnlyDisk : Kind::FullDisk)
            << opened.state.detail.toStdString();
        EXPECT_FALSE(opened.connection);
        EXPECT_FALSE(opened.state.reads());
        EXPECT_EQ(fileBytes(historyPath(folder)), before);
    }
}

// Collects every state the history reports, in order.
struct States {
    void add(const HistoryState& state)
    {
        std::lock_guard lock(mutex);
        kinds.push_back(state.kind);
        changed.notify_all();
    }
    bool waitFor(Kind kind)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); });
    }
    std::vector<Kind> all()
    {
        std::lock_guard lock(mutex);
        return kinds;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Kind> kinds;
};

TEST_F(DiskTest, ADiskThatFillsTurnsHistoryOffOnceKeepingWhatWasWritten)
{
    States states;
    std::atomic<int> acknowledged = 0;
    {
        SqliteDeviceHistory history(folder);
        history.SetStateChanged([&](const HistoryState& state) { states.add(state); });
        ASSERT_TRUE(states.waitFor(Kind::Opened));
        // Long names fill 512 KiB within a few hundred devices.
        const QString padding(2000, u'x');
        for (int batch = 0; batch < 400; ++batch) {
            for (int i = 0; i < 10; ++i) {
                const int n = batch * 10 + i;
                history.record(sighting(QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250 + 1),
                                        QStringLiteral("W10A<%1>").arg(n) + padding, 1, std::uint64_t(n + 1)));
            }
            history.whenWritten([&, batch] {
                if (states.all().back() == Kind::Opened)
                    acknowledged = (batch + 1) * 10;
            });
        }
        ASSERT_TRUE(states.waitFor(Kind::FullDisk));
    }
    EXPECT_EQ(states.all(), (std::vector<Kind>{Kind::Opened, Kind::FullDisk})) << "said once";
    EXPECT_GT(acknowledged, 0);

    remount(0, "size=8m");
    OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::Opened) << opened.state.detail.toStdString();
    EXPECT_EQ(opened.connection->textOf("PRAGMA integrity_check"), "ok");
    EXPECT_GE(opened.connection->integerOf("SELECT count(*) FROM device"), acknowledged.load());
}

TEST_F(DiskTest, AFullDiskUnderAnOldHistoryKeepsIt)
{
    writeHistory();
    fill();
    States states;
    {
        SqliteDeviceHistory history(folder);
        history.SetStateChanged([&](const HistoryState& state) { states.add(state); });
        history.record(sighting("10.0.0.2", QString(8000, u'n'), 2, 2));
        ASSERT_TRUE(states.waitFor(Kind::FullDisk));
    }
    QFile::remove(disk + QStringLiteral("/filler"));
    OpenedHistory opened = openHistory(folder, NOW);
    ASSERT_EQ(opened.state.kind, Kind::Opened);
    EXPECT_EQ(opened.connection->textOf("SELECT device_name FROM device"), "W10A<kept>");
}

} // namespace
