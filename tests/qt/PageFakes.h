#pragma once

#include "libs/INet.h"
#include "platform/Clipboard.h"
#include "platform/HttpClient.h"
#include "platform/Launcher.h"
#include "platform/MessageDialog.h"
#include "platform/Package.h"
#include "platform/WorkerPool.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// The desktop around the page, recording what the page asks of it.
namespace korvane::qttest {

class RecordingLauncher final : public platform::Launcher {
public:
    platform::Async<bool> LaunchUriAsync(const QUrl& uri) override;
    std::vector<QUrl> launched;
};

class RecordingClipboard final : public platform::Clipboard {
public:
    void SetText(const QString& text) override;
    std::vector<QString> texts;
};

class RecordingDialogs final : public platform::MessageDialogs {
public:
    platform::Async<platform::UICommand> ShowAsync(platform::MessageDialog dialog) override;
    std::vector<platform::MessageDialog> shown;
};

class FixedPackage final : public platform::Package {
public:
    QString Name() const override;
    platform::PackageVersion Version() const override;
};

// Keeps the jobs instead of running them: a fetch is seen, never made.
class HeldPool final : public platform::WorkerPool {
public:
    void post(std::function<void()> job) override;
    std::vector<std::function<void()>> jobs;
};

class NoHttp final : public platform::HttpClientFactory {
public:
    std::unique_ptr<platform::HttpClient> create() const override;
};

struct PageDesktop {
    RecordingLauncher launcher;
    RecordingClipboard clipboard;
    RecordingDialogs dialogs;
    FixedPackage package;
    HeldPool pool;
    NoHttp http;
    KeLibs::INet net{pool, http};
};

} // namespace korvane::qttest
