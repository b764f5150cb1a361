#pragma once

#include "app/desktop/PageFeatures.h"
#include "platform/Shell.h"
#include "platform/qt/QtApplicationView.h"
#include "platform/qt/QtPageHost.h"
#include "platform/qt/QtTimerFactory.h"
#include "platform/qt/QtVisual.h"
#include "ui/MainPage.h"

#include <memory>

namespace korvane {

// The main page as the frame shows it: the controller, its markup host and
// the window's full-screen view. The controller, and with it the discovery
// worker, goes before the widgets it drives.
class MainPageElement final : public platform::UIElement, public platform::QtVisual {
public:
    // The host, the view and the timers live here, on the window's thread.
    struct Services {
        platform::Dispatcher& dispatcher;
        QWidget& window;
        MainPageSources page;
    };

    explicit MainPageElement(Services services);
    ~MainPageElement() override;

    MainPageElement(const MainPageElement&) = delete;
    MainPageElement& operator=(const MainPageElement&) = delete;

    QWidget* visualWidget() const override;

    MainPage& page() const { return *page_; }

    // Kept until the page goes, and destroyed before it.
    void setFeatures(std::unique_ptr<PageFeatures> features);
    platform::QtPageHost& host() { return host_; }

private:
    void showSelectedDevice();

    platform::QtPageHost host_;
    platform::QtApplicationView view_;
    platform::QtTimerFactory timers_;
    std::unique_ptr<MainPage> page_;
    std::unique_ptr<PageFeatures> features_;
};

} // namespace korvane
