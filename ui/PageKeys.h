#pragma once

#include "platform/Page.h"

#include <QString>

#include <vector>

namespace korvane::ui {

// What each key of the page's window does, as desktop users expect it. An
// access key is Alt and the first letter of its control's text that no other
// control's access key takes.
struct PageKeys {
    platform::ControlKeys refresh;     // "Làm mới"
    platform::ControlKeys checkUpdate; // "Kiểm tra cập nhật"
    platform::ControlKeys openConsole; // "Mở trang quản trị"
    platform::ControlKeys search;      // "Tìm theo tên hoặc địa chỉ"
    std::vector<QString> quit;
    QString copyAddress; // the list's copy key, named in its context menu
    QString exportList;  // «Xuất danh sách…», named in the list's context menu
};

const PageKeys& pageKeys();

} // namespace korvane::ui
