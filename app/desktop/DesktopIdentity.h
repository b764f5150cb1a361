#pragma once

namespace korvane {

// What ties the running window to korvane's menu entry: the desktop file
// name (the application id) and the icon, from the icon theme or, when the
// theme has none, the copy built into the program.
class DesktopIdentity {
public:
    DesktopIdentity() = delete;

    // Needs the QApplication.
    static void apply();
};

} // namespace korvane
