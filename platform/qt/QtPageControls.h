#pragma once

#include "platform/qt/QtChoiceBox.h"
#include "platform/qt/QtChoiceMenu.h"
#include "platform/qt/QtLineField.h"
#include "platform/qt/QtMenuEntry.h"
#include "platform/qt/QtNoteField.h"

class QActionGroup;
class QMenu;

namespace Ui {
class MainPage;
}

namespace korvane::platform {

// The page's controls that the window's own features drive rather than the
// page: the saved choices, the options menu, and the panel's note and site name. Refers to the widgets of the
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
    // «Ghi chú» and «Tên mạng» in the panel.
    TextField& note() { return note_; }
    TextField& siteName() { return siteName_; }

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
    QtNoteField note_;
    QtLineField siteName_;
};

} // namespace korvane::platform
