#pragma once

#include "platform/Async.h"
#include "platform/DeviceHistory.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::platform {
class MenuEntry;
class MessageDialogs;
class Settings;
} // namespace korvane::platform

namespace korvane::ui {

// «Không lưu lịch sử thiết bị» and «Xoá lịch sử của mạng này…»: each asks
// first, then erases the whole history or forgets the current site. Turning
// history back on takes effect at the next start, as its text says: the
// history of this run has been erased and writes nothing more. UI thread only.
class HistoryControls {
public:
    struct Entries {
        platform::MenuEntry& keepNone;   // checkable: checked while history is off
        platform::MenuEntry& forgetSite;
    };
    struct Events {
        std::function<std::optional<platform::SiteKey>()> currentSite;
        std::function<QString(const platform::SiteKey&)> siteName; // as the panel names it
        std::function<void()> historyErased; // the window drops what it showed of the history
        std::function<void()> siteForgotten;
        std::function<void(const QString&)> told; // the outcome, for the status line
    };

    HistoryControls(Entries entries, platform::Settings& settings, platform::MessageDialogs& dialogs, Events events);
    ~HistoryControls();

    HistoryControls(const HistoryControls&) = delete;
    HistoryControls& operator=(const HistoryControls&) = delete;

    // The history of this run, once it is open; none while history is off.
    void setHistory(platform::DeviceHistory* history);
    // The current site may have changed: the forget entry follows it.
    void refresh();

    static QString keepNoneQuestion();
    static QString forgetQuestion(const QString& site);

private:
    void keepNoneChosen();
    void erase();
    void forgetChosen();

    Entries entries_;
    platform::Settings& settings_;
    platform::MessageDialogs& dialogs_;
    Events events_;
    platform::DeviceHistory* history_ = nullptr;
    // A dialog's answer that comes after this is gone finds it expired.
    platform::Lifetime lifetime_;
};

} // namespace korvane::ui
