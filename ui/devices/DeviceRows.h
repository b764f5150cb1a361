#pragma once

#include "platform/DeviceHistory.h"
#include "platform/DevicePanel.h"
#include "services/models/DeviceModels.h"
#include "services/models/DeviceRecordRules.h"
#include "ui/DeviceAnswers.h"
#include "ui/DeviceFinding.h"
#include "ui/DeviceListSource.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::ui {

// Every listed row, held once: its record, what the host found of it, which
// search it answered, whether it stands for a remembered device that is away
// or was retired, and whether it is new on its site. Each change of a row
// goes through here, so the indexes and the counts move with it. Everything
// here runs on the UI thread.
class DeviceRows {
public:
    // The most rows the list holds (the limit korvane-scan keeps too).
    static constexpr std::size_t MaxRows = KeServices::Models::DeviceListLimit;

    struct Hooks {
        std::function<void(std::size_t row)> panelChanged; // what its panel shows
        std::function<void()> countChanged;
        std::function<void(std::size_t row)> newOnSite; // once per row, as it is known new
        std::function<void(const QString& ip)> addressShared; // now on several links
    };

    // `devices` is the page's list, which the rows fill; records never move.
    explicit DeviceRows(std::deque<KeServices::Models::DeviceModels>& devices);

    DeviceRows(const DeviceRows&) = delete;
    DeviceRows& operator=(const DeviceRows&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The list that shows the rows; none shows them nowhere.
    void setView(platform::ListView* view) { view_ = view; }

    // The row reads differently, and its panel.
    void changed(std::size_t row);
    // Only its panel does.
    void panelChanged(std::size_t row);

    // Where an answer went.
    struct Placed {
        enum class Kind {
            Added,    // a new row
            Again,    // a row that answered before
            Returned, // an absent row, now answering
            Ignored,  // a retired row: its device answers in another
            Full,     // a new row that the full list cannot hold
        };
        Kind kind = Kind::Ignored;
        std::size_t row = 0;
    };
    // An answer from `ip` on `link` with the device's `name`.
    Placed answer(const QString& ip, const QString& name, const QString& link);
    // Remembered devices of the site that have not answered, below the rest,
    // as many as the list holds: how many, in rows from size() less that on.
    std::size_t listAbsent(const std::vector<const platform::KnownDevice*>& devices);
    // The absent row's device answers in another row: it is no longer shown.
    void retire(std::size_t row);
    // The absent row that stands for the remembered device at `ip` on `link`.
    std::optional<std::size_t> absentRowAt(const QString& ip, const QString& link) const;

    // Marks the row new on its site, once; false when it was judged already.
    bool markNew(std::size_t row);
    // Its mark was given or the history forgot it: it is not judged again.
    bool newJudged(std::size_t row) const { return findings_[row].newOnSite || row < judgedBelow_; }
    // The history forgot the site: no row listed now is new, none stands for
    // a remembered device. The rows whose mark went.
    std::vector<std::size_t> forgetSite();

    void searchStarted() { answers_.searchStarted(); }
    // The rows that did not answer this search, now marked.
    std::vector<std::size_t> searchEnded() { return answers_.searchEnded(); }
    std::uint64_t search() const { return answers_.search(); }

    std::size_t size() const { return devices_.size(); }
    const KeServices::Models::DeviceModels& device(std::size_t row) const { return devices_[row]; }
    const DeviceFinding& finding(std::size_t row) const { return findings_[row]; }
    DeviceFinding& finding(std::size_t row) { return findings_[row]; }
    const std::deque<DeviceFinding>& findings() const { return findings_; }
    const std::vector<std::size_t>& rowsOf(const QString& ip) const;

    bool listed(std::size_t row) const { return !answers_.retired(row); }
    bool absent(std::size_t row) const { return answers_.absent(row); }
    bool retired(std::size_t row) const { return answers_.retired(row); }
    bool stale(std::size_t row) const { return answers_.stale(row); }
    // What the row's panel shows, with what the history keeps of its device
    // (`known`, or none) as of the run that began at `runStartedAt`.
    platform::DevicePanel panelOf(std::size_t row, const platform::KnownDevice* known,
                                  platform::HistoryTime runStartedAt) const;

    struct Counts {
        std::size_t answering = 0;
        std::size_t unanswered = 0;
        std::size_t fresh = 0;
        std::size_t absent = 0;
    };
    Counts counts() const;

    // The list view's reading of the rows.
    DeviceListSource& source() { return source_; }

private:
    // A row other than an absent one of the device with `mac` holds `value` as its address or name.
    bool heldInThisRun(const platform::MacAddress& mac, const QString& value) const;
    void added(const QString& ip, const QString& name, const QString& link);
    void listAbsent(const platform::KnownDevice& device);
    void returned(std::size_t row, const QString& name);
    bool renamed(std::size_t row, const QString& name);
    void shareAddress(const QString& ip, std::size_t row);
    void forgetAbsent(std::size_t row);
    void absentChanged();
    void countChanged();

    std::deque<KeServices::Models::DeviceModels>& devices_;
    std::deque<DeviceFinding> findings_; // one per record
    DeviceAnswers answers_;
    QHash<std::pair<QString, QString>, std::size_t> rowOfAnswer_; // (IP, interface)
    QHash<QString, std::vector<std::size_t>> rowsOfAddress_;
    QSet<QString> linkNames_; // one text per link, not one per row
    QHash<std::pair<QString, QString>, std::size_t> absentAt_; // each absent row at its device's place
    // Rows ever listed absent, whose heading counts them.
    std::optional<std::pair<std::size_t, std::size_t>> absentSpan_;
    std::size_t newOnSite_ = 0;
    std::size_t judgedBelow_ = 0;
    DeviceListSource source_{devices_, answers_, findings_};
    Hooks hooks_;
    platform::ListView* view_ = nullptr;
};

} // namespace korvane::ui
