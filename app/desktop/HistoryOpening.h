#pragma once

#include "platform/qt/QtFirstPaint.h"

#include <functional>
#include <memory>

class QWidget;

namespace korvane {

class MainPage;

namespace platform {
class DeviceHistory;
class Settings;
} // namespace platform

// Opens the device history after the window's first paint, so start-up does
// not wait for the disk, and hands it to the page. With history off in the
// settings it is never opened. Goes before the page.
class HistoryOpening {
public:
    using Open = std::function<std::unique_ptr<platform::DeviceHistory>()>;

    // `opened` is told of the history once the page has it.
    HistoryOpening(MainPage& page, QWidget& window, platform::Settings& settings, Open open,
                   std::function<void(platform::DeviceHistory&)> opened);
    ~HistoryOpening();

    HistoryOpening(const HistoryOpening&) = delete;
    HistoryOpening& operator=(const HistoryOpening&) = delete;

    // The open history, or none.
    platform::DeviceHistory* history() const { return history_.get(); }

private:
    void open();

    MainPage& page_;
    platform::Settings& settings_;
    Open open_;
    std::function<void(platform::DeviceHistory&)> opened_;
    std::unique_ptr<platform::DeviceHistory> history_;
    platform::QtFirstPaint firstPaint_; // last: calls back into the rest
};

} // namespace korvane
