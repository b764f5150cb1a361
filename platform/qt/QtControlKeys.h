#pragma once

#include "platform/Page.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QShortcut;
class QWidget;

namespace korvane::platform {

// The keys of one control: each runs `invoked` while the control is shown in
// the active window, and its tooltip names them after its own text. A
// button's access key is the button's own shortcut, which a screen reader
// offers as its key binding; its text keeps no "&".
class QtControlKeys final {
public:
    QtControlKeys() = default;
    ~QtControlKeys();

    QtControlKeys(const QtControlKeys&) = delete;
    QtControlKeys& operator=(const QtControlKeys&) = delete;

    // Replaces the keys set before.
    void set(QWidget& control, const ControlKeys& keys, std::function<void()> invoked);

private:
    void clear();

    QPointer<QWidget> control_;
    std::vector<QPointer<QShortcut>> shortcuts_;
    std::optional<QString> ownToolTip_; // the tooltip before any key was named
};

} // namespace korvane::platform
