#pragma once

#include "services/common/PingReport.h"
#include "ui/UpdateCheckResult.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::platform {
class OneShotTimer;
class TextBlock;
class TimerFactory;
} // namespace korvane::platform

namespace korvane::ui {

// What the user copied from a row.
enum class CopiedText { Address, Link, Command };

// The one status text under the page's title: what the last search found or
// why it could not run, what the filter lets through, what was copied, and
// what an update check is doing. Everything here runs on the UI thread.
//
// When a search starts and ends is the search round's to say (SearchRound.h).
//
// Which text is shown:
// - The latest event wins between the three kinds. Discovery events: a ping
//   started, a ping finished, a search ended, the list became full, the
//   filter's text changed. Update events: a check started, a check finished.
//   A copy is an event of its own. A change of the device count or of the
//   rows the filter shows is no event: it refreshes the discovery text but
//   never brings it to the front.
// - A check that ended with a newer build offered has no text of its own (its
//   dialog says it), so the discovery text shows.
// - The discovery text, first rule that applies:
//   1. a ping is under way: "searching";
//   2. the latest ping failed: why (port taken, with its holder when known;
//      another error; no IPv4 interface), until the next ping starts;
//   3. the filter holds text: how many rows it shows of how many are listed;
//   4. the list is full: the list-full text, also while a search runs, since
//      nothing it finds can be added;
//   5. a search runs: "searching";
//   6. devices answered: their count, with how many did not answer the
//      last search; none but remembered ones listed as away: their count
//      and the firewall hint; none at all: the hint alone.
//   Before the first ping there is no text.
// - Results are announced to a screen reader once each, wherever the focus
//   is: the discovery text when a search ends (and the list-full text when the
//   list fills outside a search), an update check's outcome, a copy, and the
//   filter's result once its text has rested for SETTLE_TIME. Progress is
//   shown, never announced.
// - Count changes reach the label at most once per COUNT_INTERVAL, as often
//   as the list shows new rows: each new text lays the page out again.
class StatusLine {
public:
    static constexpr std::chrono::milliseconds COUNT_INTERVAL{100};
    // Typing pauses longer than this between words, not between letters.
    static constexpr std::chrono::milliseconds SETTLE_TIME{500};

    explicit StatusLine(platform::TimerFactory& timers);
    ~StatusLine();

    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // The label that shows the text; none shows nothing. Shows the current text at once.
    void SetLabel(platform::TextBlock* label);

    void pingStarted();
    void pingFinished(const KeServices::Common::PingReport& report);
    // `unanswered` of the `count` rows that answered in this run did not
    // answer the last search; `fresh` of them the history had never seen on
    // this site; `absent` more it remembers did not answer in this run.
    void deviceCountChanged(std::size_t count, std::size_t unanswered, std::size_t fresh = 0, std::size_t absent = 0);

    // «Tìm thấy N thiết bị (K không phản hồi) · X mới · Y vắng», each part after the first only when not zero.
    static QString countText(std::size_t count, std::size_t unanswered, std::size_t fresh, std::size_t absent);
    // The list holds as many devices as it may; it stays full.
    void listFull();

    // The filter shows `shown` of the `listed` rows it has seen; empty text shows all.
    void filterChanged(const QString& text, std::size_t shown, std::size_t listed);
    void copied(CopiedText kind, const QString& text);
    void copyFailed(CopiedText kind);
    // How an export of the list ended, in the exporter's words.
    void exportFinished(const QString& text);
    // How another command of the user's ended, in its words.
    void commandFinished(const QString& text);

    void updateCheckStarted();
    void updateCheckFinished(const UpdateCheckResult& result);

    // The next search is a periodic one: its end is announced only when its
    // count differs from the last count announced, so a screen reader is not
    // told the same every minute. Any other search's end always is.
    void periodicSearchAsked();
    void userSearchAsked();
    // A search started; it ended, and what it found is counted.
    void searchStarted();
    void searchEnded();

    bool searching() const { return searchRunning_; }
    // The text as the label shows it now.
    const QString& text() const { return shown_; }

private:
    enum class Front { Discovery, Update, Copy };
    enum class UpdateState { None, Running, UpToDate, Failed };

    QString discoveryText() const;
    QString updateText() const;
    void render();
    void announce(const QString& text);
    void announceDiscovery();

    platform::TextBlock* label_ = nullptr;
    std::unique_ptr<platform::OneShotTimer> frameTimer_;
    std::unique_ptr<platform::OneShotTimer> settleTimer_;

    bool pingUnderway_ = false;
    std::optional<KeServices::Common::PingReport> lastPing_;
    bool searchRunning_ = false;
    bool periodicSearch_ = false;
    QString lastDiscoveryAnnounced_;
    std::size_t count_ = 0;
    std::size_t unanswered_ = 0;
    std::size_t fresh_ = 0;
    std::size_t absent_ = 0;
    QString filter_;
    std::size_t filterShown_ = 0;
    std::size_t filterListed_ = 0;
    QString copiedText_;
    bool full_ = false;
    UpdateState update_ = UpdateState::None;
    QString runningVersion_;
    Front front_ = Front::Discovery;
    QString shown_;
};

} // namespace korvane::ui
