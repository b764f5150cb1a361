#pragma once

#include "platform/qt/QtChoiceBox.h"
#include "platform/qt/QtChoiceMenu.h"
#include "platform/qt/QtMenuEntry.h"

class QActionGroup;
class QMenu;

namespace Ui {
class MainPage;
}

namespace korvane::platform {

// The page's controls that the window's own features drive rather than the
// page: the saved choices and the options menu. Refers to the widgets of the
// markup, so it goes before them.
class QtPageControls final {
public:
    // Object names, so that tests and accessibility tools find the parts.
    static constexpr const char* OptionsMenuName = "optionsMenu";
    static constexpr const char* PeriodicSearchMenuName = "periodicSearchMenu";

    explicit QtPageControls(Ui::MainPage& markup);

    QtPageControls(const QtPageControls&) = delete;
    QtPageControls& operator=(const QtPageControls&) = delete;

    ChoiceBox& sortOrder() { return sortOrder_; }
    // «Tự tìm lại mỗi» in the options menu, in the order of periodicSearchChoices.
    ChoiceBox& periodicSearch() { return periodicSearch_; }
    // «Không lưu lịch sử thiết bị», checkable, and «Xoá lịch sử của mạng này…».
    MenuEntry& keepNoHistory() { return keepNoHistory_; }
    MenuEntry& forgetSite() { return forgetSite_; }

private:
    // The menu is a child of the button; these are its parts.
    static QMenu& optionsMenu(Ui::MainPage& markup);
    static QActionGroup& periodicEntries(QMenu& options);
    static QAction& entry(QMenu& options, const QString& text, bool checkable);

    QMenu& options_;
    QtChoiceBox sortOrder_;
    QtChoiceMenu periodicSearch_;
    QtMenuEntry keepNoHistory_;
    QtMenuEntry forgetSite_;
};

} // namespace korvane::platform
