#pragma once

namespace korvane {

namespace platform {
class Dispatcher;
class WorkerPool;
} // namespace platform

// What ties the running window to korvane's menu entry: the desktop file
// name (the application id) and the icon, from the icon theme or, when the
// theme has none, the copy built into the program.
class DesktopIdentity {
public:
    DesktopIdentity() = delete;

    // Needs the QApplication.
    static void apply();

    // The same, with the built-in renders read on `workers` from `ui`'s first
    // turn and the icon set on `ui`'s thread afterwards: reading them loads
    // Qt's image plugins, which need not delay the window or its first ping.
    // Call on `ui`'s thread; both must outlive its event loop.
    static void applyInBackground(platform::WorkerPool& workers, platform::Dispatcher& ui);
};

} // namespace korvane
