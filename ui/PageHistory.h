#pragma once

#include "platform/Async.h"
#include "platform/DeviceHistory.h"
#include "ui/devices/SiteRecords.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace KeServices::Models {
class SiteFinder;
}

namespace korvane::platform {
class Dispatcher;
class WorkerPool;
} // namespace korvane::platform

namespace korvane::ui {

class DeviceRows;

// The page's link to the device history. Every answer is recorded as a
// sighting once its row's link has a site and its first facts are read (so
// the MAC address, the history's key, goes with it); the devices the history
// keeps of each site tell which rows it has never seen on theirs. The
// current site is that of the first link a row is recorded on or, when a
// search ends with no row recorded, that of the links the ping went out on.
//
// The history answers on its own thread; its answers reach this object on
// the UI thread through the dispatcher. Everything here runs on the UI thread.
class PageHistory {
public:
    struct Hooks {
        std::function<void(const QString& text)> told; // how the history stands, once per outcome
        std::function<void()> siteRead;                                  // after each read of the current site
        // Once a search, at its end or later: a link's default gateway did not answer.
        std::function<void(const QString& gateway)> gatewaySilent;
    };

    // Without a site finder and a pool, nothing is recorded. `factsFirst`:
    // wait for a row's facts before recording it. It marks the rows new and
    // retires the absent ones whose device answers in another.
    PageHistory(platform::Dispatcher& ui, DeviceRows& rows, std::shared_ptr<const KeServices::Models::SiteFinder> sites,
                platform::WorkerPool* pool, bool factsFirst);
    ~PageHistory();

    PageHistory(const PageHistory&) = delete;
    PageHistory& operator=(const PageHistory&) = delete;

    void SetHooks(Hooks hooks);

    // From now on answers go to `history`, those before it first; it must
    // outlive the link or be detached. `runStartedAt`: when this run began.
    void attach(platform::DeviceHistory& history, platform::HistoryTime runStartedAt);
    // No call reaches the history after this; what it still answers is dropped.
    void detach();
    // The attached history, or none while history is off or not yet open.
    platform::DeviceHistory* history() const { return history_; }
    bool reads() const { return history_ && reads_; }

    // Row `row` answered at `at` (a new row too).
    void answered(std::size_t row, platform::HistoryTime at);
    // The row's facts were read (again). Its sighting waits for commit().
    void factsRead(std::size_t row);
    // Records the sightings that factsRead made due, in one go.
    void commit();
    // Asks again the sites of links that had none, and without a current
    // site, the host's.
    void searchStarted();
    // Reads the current site's devices again, with this search's answers;
    // without a current site, finds it from the host's links first.
    void searchEnded();

    // Lists the devices of the current site that did not answer in this run
    // and that no row holds, each in a row of its own until it answers.
    void listAbsent();

    // What the history keeps of the row's device, as of its latest read;
    // none while it has not read it.
    const platform::KnownDevice* knownOf(std::size_t row) const;

    // The user's note of the row's device, kept here at once and in the
    // history; false while the history has not read the device.
    bool setNote(std::size_t row, const QString& note);
    // The user's name of the current site; empty gives it its subnet back.
    void nameSite(const QString& name);
    // The history forgot the current site: nothing here is known of it any
    // more until the next read.
    void siteForgotten();
    // The rows whose device it knows.
    std::vector<std::size_t> rememberedRows() const;
    // The current site as the user knows it: the name given to it, else its subnet; empty while unknown.
    QString siteName() const;
    const std::optional<platform::SiteKey>& currentSite() const { return currentSite_; }
    // The current site's devices as last read: empty until then.
    const platform::SiteDevices& siteDevices() const { return siteDevices_; }
    bool siteWasRead() const { return siteWasRead_; }
    // The default gateway that did not answer, until a site is found again; empty when none.
    const QString& silentGateway() const { return silentGateway_; }

private:
    struct Row {
        platform::HistoryTime seenAt = 0;
        bool due = false; // an answer not yet recorded
        int known = -1;   // into siteDevices_.devices
    };
    struct Link {
        std::optional<platform::SiteKey> site;
        bool asking = false;
        std::vector<std::size_t> waiting; // rows due once the site is known
        int otherSite = -1; // into otherSites_, when its site is not the current one
    };
    // A site other than the current one that a link of this run is on: only
    // whether each of its devices is new there, for the rows' marks.
    struct OtherSite {
        platform::SiteKey site;
        bool read = false;
        std::vector<platform::KnownDevice> devices;
        SiteRecords records;
    };

    Row& rowAt(std::size_t row);
    void flush(std::size_t row);
    platform::Task askSite(QString link);
    void siteFound(const QString& link, std::optional<platform::SiteKey> site, const QString& silentGateway);
    platform::Task askHostSite();
    platform::Task hostSiteFound(std::optional<platform::SiteKey> site, QString silentGateway);
    void gatewayAnswered(const std::optional<platform::SiteKey>& site, const QString& silentGateway);
    platform::Task tellSilentGateway();
    void hostSiteRead(const platform::SiteKey& site, platform::SiteDevices devices);
    void adoptHostSite(platform::SiteDevices devices);
    platform::Task readSite();
    platform::Task readOtherSite(std::size_t index);
    // The site's devices as the history reads them, back on the UI thread.
    platform::ResumeIfAlive<platform::SiteDevices> devicesOf(const platform::SiteKey& site);
    platform::Task relayState(platform::Dispatcher& ui, platform::Lifetime::Watch page, platform::HistoryState state);
    void siteDevicesRead(platform::SiteDevices devices);
    bool noteOtherSite(Link& link);
    void otherSiteRead(std::size_t index, const platform::SiteDevices& devices);
    std::vector<std::size_t> unheldAbsentDevices() const;
    void match(std::size_t row);
    void memoryChanged(std::size_t row);
    void matchOnItsSite(std::size_t row);
    bool onCurrentSite(std::size_t row) const;
    void stateChanged(const platform::HistoryState& state);

    platform::Dispatcher& ui_;
    DeviceRows& list_;
    std::shared_ptr<const KeServices::Models::SiteFinder> sites_;
    platform::WorkerPool* pool_;
    const bool factsFirst_;
    Hooks hooks_;

    platform::DeviceHistory* history_ = nullptr;
    platform::HistoryTime runStartedAt_ = 0;
    bool writes_ = false;
    bool reads_ = false;
    platform::HistoryState::Kind toldState_ = platform::HistoryState::Kind::Opened;
    std::vector<Row> rows_;
    std::vector<platform::DeviceSighting> pending_; // until commit()
    bool readAfterCommit_ = false;
    QHash<QString, Link> links_;
    bool askingHostSite_ = false;
    // Read ahead while no row is recorded, so that the end of a search
    // nobody answers lists the site's devices before it is told.
    std::optional<platform::SiteKey> hostSite_;
    std::optional<platform::SiteDevices> hostSiteDevices_;
    bool adoptHostSite_ = false; // a search ended before they were read
    std::vector<OtherSite> otherSites_;
    std::optional<platform::SiteKey> currentSite_;
    platform::SiteDevices siteDevices_;
    bool siteWasRead_ = false;
    QString silentGateway_;
    bool searchOver_ = false;
    bool toldSilentGateway_ = false; // in this search
    SiteRecords records_; // of siteDevices_

    // Answers still queued when the link goes, or is detached, find it gone.
    platform::Lifetime lifetime_;
};

} // namespace korvane::ui
