#pragma once

#include "platform/Launcher.h"

#include <QString>

#include <memory>

class QObject;

namespace korvane::platform {

// Opens web addresses with `xdg-open`, which starts whatever the desktop has
// set as the handler. Its exit status is the answer: 0 means a handler was
// started. The child runs on its own; the calling thread never waits for it.
// Lives on the GUI thread, which must run a Qt event loop. Children still
// running when it is destroyed are killed.
class XdgLauncher final : public Launcher {
public:
    // `program` is looked up on PATH when it has no slash.
    explicit XdgLauncher(QString program = QStringLiteral("xdg-open"));
    ~XdgLauncher() override;

    XdgLauncher(const XdgLauncher&) = delete;
    XdgLauncher& operator=(const XdgLauncher&) = delete;

    Async<bool> LaunchUriAsync(const QUrl& uri) override;

private:
    QString program_;
    // Parent of the running children, so none outlives the launcher unowned.
    std::unique_ptr<QObject> children_;
};

} // namespace korvane::platform
