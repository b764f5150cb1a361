#include "platform/sqlite/SqliteDeviceHistory.h"

#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvane::platform::sqlite {

namespace {

using Kind = HistoryState::Kind;

HistoryState stateAfter(const char* what, const SqliteError& error)
{
    const int code = error.primaryCode();
    const QString detail = QStringLiteral("%1: %2").arg(QLatin1String(what), error.message());
    if (code == SQLITE_FULL || error.systemErrno() == ENOSPC || error.systemErrno() == EDQUOT)
        return {Kind::FullDisk, {}, detail};
    if (code == SQLITE_READONLY || error.systemErrno() == EROFS)
        return {Kind::ReadOnlyDisk, {}, detail};
    return {Kind::Failed, {}, detail};
}

} // namespace

SqliteDeviceHistory::SqliteDeviceHistory(QString folder, SqliteHistoryStore::Limits limits)
    : folder_(std::move(folder)), limits_(limits), thread_([this] { run(); })
{
}

SqliteDeviceHistory::~SqliteDeviceHistory()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SqliteDeviceHistory::post(Item item)
{
    bool mustWake = false;
    {
        std::lock_guard lock(mutex_);
        const bool job = std::holds_alternative<Job>(item);
        jobsQueued_ += job ? 1 : 0;
        // The thread waits on an empty queue, or gathers sightings until a request comes.
        mustWake = queue_.empty() || job;
        queue_.push_back(std::move(item));
        mustWake = mustWake || queue_.size() == BATCH;
    }
    if (mustWake)
        wake_.notify_one();
}

void SqliteDeviceHistory::SetStateChanged(StateHandler handler)
{
    post(Job([this, handler = std::move(handler)] {
        stateChanged_ = handler;
        if (stateChanged_)
            stateChanged_(state_);
    }));
}

void SqliteDeviceHistory::record(DeviceSighting sighting)
{
    post(std::move(sighting));
}

void SqliteDeviceHistory::record(std::vector<DeviceSighting> sightings)
{
    if (sightings.empty())
        return;
    bool mustWake = false;
    {
        std::lock_guard lock(mutex_);
        mustWake = queue_.empty();
        for (DeviceSighting& sighting : sightings)
            queue_.emplace_back(std::move(sighting));
        mustWake = mustWake || queue_.size() >= BATCH;
    }
    if (mustWake)
        wake_.notify_one();
}

void SqliteDeviceHistory::setNote(std::int64_t deviceId, QString note)
{
    post(Job([this, deviceId, note = std::move(note)] {
        attempt("saving a note", [&] { store_->setNote(deviceId, note); });
    }));
}

void SqliteDeviceHistory::nameSite(SiteKey site, QString name)
{
    post(Job([this, site = std::move(site), name = std::move(name)] {
        attempt("naming a site", [&] { store_->nameSite(site, name); });
    }));
}

void SqliteDeviceHistory::devicesOf(SiteKey site, HistoryTime runStartedAt, std::function<void(SiteDevices)> done)
{
    post(Job([this, site = std::move(site), runStartedAt, done = std::move(done)] {
        SiteDevices devices;
        if (state_.reads()) {
            try {
                devices = store_->devicesOf(site, runStartedAt);
            } catch (const SqliteError& error) {
                qCWarning(lcHistory) << "reading the devices of a site failed:" << error.message();
            }
        }
        done(std::move(devices));
    }));
}

void SqliteDeviceHistory::forgetSite(SiteKey site)
{
    post(Job([this, site = std::move(site)] { attempt("forgetting a site", [&] { store_->forgetSite(site); }); }));
}

void SqliteDeviceHistory::erase()
{
    post(Job([this] {
        store_.reset();
        connection_.reset();
        const QString path = historyPath(folder_);
        for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT)
                qCWarning(lcHistory) << "could not remove" << file << ":" << strerror(errno);
        }
        qCInfo(lcHistory) << "history turned off: removed" << path;
        changeState({Kind::Erased, {}, path});
    }));
}

void SqliteDeviceHistory::whenWritten(std::function<void()> done)
{
    post(Job(std::move(done)));
}

template <class Call>
void SqliteDeviceHistory::attempt(const char* what, Call call)
{
    if (!state_.writes())
        return;
    try {
        call();
    } catch (const SqliteError& error) {
        // What failed once fails again (a full disk, a bad sector): one word
        // of it, then nothing more is written this run.
        store_.reset();
        connection_.reset();
        const HistoryState after = stateAfter(what, error);
        qCWarning(lcHistory) << "history is off for this run:" << after.detail;
        changeState(after);
    }
}

void SqliteDeviceHistory::changeState(HistoryState state)
{
    state_ = std::move(state);
    if (stateChanged_)
        stateChanged_(state_);
}

void SqliteDeviceHistory::open()
{
    OpenedHistory opened = openHistory(folder_, QDateTime::currentDateTime());
    state_ = opened.state;
    connection_ = std::move(opened.connection);
    switch (state_.kind) {
    case Kind::Opened:
        break;
    case Kind::MovedAside:
        qCWarning(lcHistory) << "the history file was unusable and was moved to" << state_.movedTo << ":"
                             << state_.detail;
        break;
    case Kind::NewerSchema:
        qCWarning(lcHistory) << "the history file is read only:" << state_.detail;
        break;
    default:
        qCWarning(lcHistory) << "history is off for this run:" << state_.detail;
        break;
    }
    if (connection_)
        store_ = std::make_unique<SqliteHistoryStore>(*connection_, limits_);
}

void SqliteDeviceHistory::write(std::vector<DeviceSighting>& batch)
{
    if (!batch.empty())
        attempt("writing devices", [&] { store_->record(batch); });
    batch.clear();
}

void SqliteDeviceHistory::run()
{
    nameThisThread("history");
    open();
    std::vector<DeviceSighting> batch;
    for (;;) {
        std::deque<Item> taken;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                break;
            wake_.wait_for(lock, GATHER, [this] { return stopping_ || jobsQueued_ > 0 || queue_.size() >= BATCH; });
            jobsQueued_ = 0;
            taken.swap(queue_);
        }
        for (Item& item : taken) {
            if (auto* sighting = std::get_if<DeviceSighting>(&item)) {
                batch.push_back(std::move(*sighting));
                if (batch.size() == BATCH)
                    write(batch);
                continue;
            }
            write(batch);
            std::get<Job>(item)();
        }
        write(batch);
    }
}

} // namespace korvane::platform::sqlite
