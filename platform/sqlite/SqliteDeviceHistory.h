#pragma once

#include "platform/DeviceHistory.h"
#include "platform/sqlite/SqliteHistoryStore.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

namespace korvane::platform::sqlite {

class SqliteConnection;

// The device history in devices.sqlite, on a thread of its own: it opens the
// file there, writes each run of queued sightings as one transaction, and
// runs every other request in the order asked.
class SqliteDeviceHistory final : public DeviceHistory {
public:
    // Returns at once; the folder is made and the file opened on the history's thread.
    explicit SqliteDeviceHistory(QString folder, SqliteHistoryStore::Limits limits = {});
    // Writes what is queued, then closes the file.
    ~SqliteDeviceHistory() override;

    void SetStateChanged(StateHandler handler) override;
    void record(DeviceSighting sighting) override;
    void record(std::vector<DeviceSighting> sightings) override;
    void setNote(std::int64_t deviceId, QString note) override;
    void nameSite(SiteKey site, QString name) override;
    void devicesOf(SiteKey site, HistoryTime runStartedAt, std::function<void(SiteDevices)> done) override;
    void forgetSite(SiteKey site) override;
    void erase() override;
    void whenWritten(std::function<void()> done) override;

    // The most sightings one transaction takes, so a flood does not hold up
    // the requests queued behind it for long.
    static constexpr std::size_t BATCH = 4096;
    // How long sightings wait for more before they are written, while no
    // other request waits behind them: a search's answers arrive over
    // seconds, and one transaction for many costs far less than one each.
    static constexpr std::chrono::milliseconds GATHER{200};

private:
    using Job = std::function<void()>;
    using Item = std::variant<DeviceSighting, Job>;

    void post(Item item);
    void run();
    void open();
    void write(std::vector<DeviceSighting>& batch);
    // Runs a store call; a failure turns history off (a full disk) or is logged.
    template <class Call>
    void attempt(const char* what, Call call);
    void changeState(HistoryState state);

    const QString folder_;
    const SqliteHistoryStore::Limits limits_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::size_t jobsQueued_ = 0; // requests other than sightings in queue_
    bool stopping_ = false;

    // The history's thread alone.
    HistoryState state_;
    StateHandler stateChanged_;
    std::unique_ptr<SqliteConnection> connection_;
    std::unique_ptr<SqliteHistoryStore> store_;

    std::thread thread_; // last: starts once the rest is built
};

} // namespace korvane::platform::sqlite
