#pragma once

#include "platform/Async.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvane::platform {

struct UICommand {
    QString Label;
    // Called when the command is chosen, before the dialog's show completes. May be empty.
    std::function<void(const UICommand&)> Invoked;
};

struct MessageDialog {
    QString Content;                 // shown as plain text
    std::optional<QString> Title;    // no title when absent
    std::vector<UICommand> Commands; // buttons, in this order
};

// Shows modal dialogs without blocking the calling thread. UI thread only.
class MessageDialogs {
public:
    virtual ~MessageDialogs() = default;

    // Completes with the chosen command once the user has closed the dialog.
    virtual Async<UICommand> ShowAsync(MessageDialog dialog) = 0;
};

} // namespace korvane::platform
