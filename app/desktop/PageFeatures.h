#pragma once

#include "app/desktop/HistoryOpening.h"
#include "app/export/ListExport.h"
#include "platform/desktop/QtFileChooser.h"
#include "platform/qt/QtTimerFactory.h"
#include "ui/HistoryControls.h"
#include "ui/NewDeviceJudge.h"
#include "ui/NewDeviceNotices.h"
#include "ui/NoteEditing.h"
#include "ui/PeriodicSearch.h"
#include "ui/PeriodicSearchChoice.h"
#include "ui/SiteNaming.h"
#include "ui/SortChoice.h"

class QWidget;

namespace korvane {

class MainPage;

namespace platform {
class DesktopNotifications;
class DocumentWriter;
class MessageDialogs;
class QtPageControls;
class Settings;
class TextField;
} // namespace platform

// What the window does beside the page's own controls: the sort order and
// periodic search of the settings, turning history off and forgetting a site,
// the panel's note and site name,
// a notification of new devices while the window is in the background, the
// export of the list, and the device history, opened after the first paint.
// Goes before the page it follows.
class PageFeatures {
public:
    struct Services {
        platform::Settings& settings;
        platform::DesktopNotifications& notifications;
        platform::DocumentWriter& writer;
        platform::MessageDialogs& dialogs;
        HistoryOpening::Open openHistory = {}; // none keeps no history
    };

    PageFeatures(MainPage& page, QWidget& window, platform::QtPageControls& controls, Services services);
    ~PageFeatures();

    PageFeatures(const PageFeatures&) = delete;
    PageFeatures& operator=(const PageFeatures&) = delete;

    // The panel's fields follow the selected row's device as the history knows it.
    void panelChanged();

private:
    void showDevice(const QString& ip);
    void historyForgotten();
    void exportList();

    MainPage& page_;
    QWidget& window_;
    platform::QtTimerFactory timers_;
    platform::QtFileChooser chooser_;
    ui::PeriodicSearch periodic_;
    ui::PeriodicSearchChoice periodicChoice_;
    ui::SortChoice sortChoice_;
    ui::HistoryControls historyControls_;
    platform::TextField& noteField_;
    platform::TextField& siteNameField_;
    ui::NoteEditing notes_;
    ui::SiteNaming siteName_;
    ui::NewDeviceNotices notices_;
    ui::NewDeviceJudge newDevices_;
    exporting::ListExport export_;
    HistoryOpening history_;
};

} // namespace korvane
