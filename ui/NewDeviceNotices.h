#pragma once

#include <QString>

#include <functional>
#include <set>
#include <vector>

namespace korvane::platform {
class DesktopNotifications;
} // namespace korvane::platform

namespace korvane::ui {

// Tells the desktop of the devices new on the site that appeared while the
// window was not active, in one notification per search («3 thiết bị mới
// trên Kho»). Activating it asks the window to come forward with the first
// of them selected. The body names the first five, each cut to 64
// characters, and counts the rest. UI thread only.
class NewDeviceNotices {
public:
    NewDeviceNotices(platform::DesktopNotifications& notifications, std::function<bool()> windowActive,
                     std::function<void(const QString& address)> showDevice);

    void searchStarted();
    void newDeviceAppeared(const QString& address, const QString& shownName);
    // `siteName` as the user sees it; empty leaves the site out of the text.
    void searchEnded(const QString& siteName);

    static QString summary(std::size_t count, const QString& siteName);

private:
    struct Arrival {
        QString address;
        QString shownName;
    };

    platform::DesktopNotifications& notifications_;
    std::function<bool()> windowActive_;
    std::function<void(const QString&)> showDevice_;
    std::vector<Arrival> named_;   // the first few, in order of arrival
    std::set<QString> addresses_; // every one of this search
};

} // namespace korvane::ui
