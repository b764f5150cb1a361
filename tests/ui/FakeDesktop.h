#pragma once

#include "platform/Clipboard.h"
#include "platform/Launcher.h"
#include "platform/MessageDialog.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace korvane::tests {

// Launches succeed and are recorded.
class FakeLauncher final : public platform::Launcher {
public:
    platform::Async<bool> LaunchUriAsync(const QUrl& uri) override;

    std::vector<QUrl> launched;
};

class FakeClipboard final : public platform::Clipboard {
public:
    void SetText(const QString& text) override;

    std::vector<QString> texts;
};

// Every dialog is answered at once with its first command.
class FakeMessageDialogs final : public platform::MessageDialogs {
public:
    platform::Async<platform::UICommand> ShowAsync(platform::MessageDialog dialog) override;

    std::vector<platform::MessageDialog> shown;
};

} // namespace korvane::tests
