#include "platform/sqlite/SqliteDeviceHistory.h"

#include "platform/sqlite/HistoryFile.h"
#include "tests/history/HistoryTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace korvane::platform;
using namespace korvane::platform::sqlite;
using korvane::tests::sighting;
using korvane::tests::siteA;
using Kind = HistoryState::Kind;

constexpr auto BOUND = std::chrono::seconds(30);

// Waits, within a bound, for an answer the history gives on its own thread.
template <class T>
class Answer {
public:
    // Notifies under the lock: the waiter may destroy the answer the moment it sees the value.
    void set(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        ready_.notify_all();
    }
    std::optional<T> wait()
    {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, BOUND, [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<T> value_;
};

std::optional<SiteDevices> devicesOf(DeviceHistory& history)
{
    Answer<SiteDevices> answer;
    history.devicesOf(siteA(), 0, [&](SiteDevices devices) { answer.set(std::move(devices)); });
    return answer.wait();
}

class DeviceHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(DeviceHistoryTest, AnswersInTheOrderAsked)
{
    SqliteDeviceHistory history(dir.path());
    Answer<HistoryState> opened;
    history.SetStateChanged([&](const HistoryState& state) { opened.set(state); });
    std::vector<DeviceSighting> flood;
    for (int i = 0; i < 10000; ++i)
        flood.push_back(sighting(QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 0xff).arg(i & 0xff),
                                 "W10A<x>", 1, std::uint64_t(i + 1)));
    for (std::size_t i = 0; i < 5000; ++i)
        history.record(flood[i]);
    history.record(std::vector(flood.begin() + 5000, flood.end()));
    history.setNote(1, QStringLiteral("the first"));

    ASSERT_EQ(opened.wait().value_or(HistoryState{Kind::Failed, {}, {}}).kind, Kind::Opened);
    const auto devices = devicesOf(history);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->devices.size(), 10000u) << "a read sees every write asked before it";
    EXPECT_EQ(devices->devices[0].note, "the first");
}

TEST_F(DeviceHistoryTest, WritesWhatIsQueuedBeforeClosing)
{
    {
        SqliteDeviceHistory history(dir.path());
        for (int i = 0; i < 100; ++i)
            history.record(sighting(QStringLiteral("10.0.0.%1").arg(i), "W10A<x>", 1, std::uint64_t(i + 1)));
    }
    SqliteDeviceHistory again(dir.path());
    const auto devices = devicesOf(again);
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->devices.size(), 100u);
}

TEST_F(DeviceHistoryTest, EraseRemovesTheFileAndWritesNothingMore)
{
    SqliteDeviceHistory history(dir.path());
    history.record(sighting("10.0.0.1", "W10A<x>", 1, 1));
    Answer<bool> written;
    history.whenWritten([&] { written.set(true); });
    ASSERT_TRUE(written.wait());
    const QString path = historyPath(dir.path());
    ASSERT_TRUE(QFile::exists(path));

    Answer<HistoryState> erased;
    history.SetStateChanged([&](const HistoryState& state) {
        if (state.kind == Kind::Erased)
            erased.set(state);
    });
    history.erase();
    ASSERT_TRUE(erased.wait());
    history.record(sighting("10.0.0.2", "W10A<y>", 2, 2));
    const auto devices = devicesOf(history);
    ASSERT_TRUE(devices);
    EXPECT_TRUE(devices->devices.empty());
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(path + QLatin1String(suffix))) << suffix;
}

} // namespace
