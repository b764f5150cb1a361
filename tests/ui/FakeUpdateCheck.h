#pragma once

#include "platform/HttpClient.h"
#include "platform/Package.h"
#include "platform/WorkerPool.h"
#include "ui/UpdateCheck.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace KeLibs {
class INet;
}

namespace korvane::tests {

class FakePackage final : public platform::Package {
public:
    QString Name() const override;
    platform::PackageVersion Version() const override;
};

// Jobs wait until the test runs them.
class QueuedWorkerPool final : public platform::WorkerPool {
public:
    void post(std::function<void()> job) override;
    void runAll();

private:
    std::deque<std::function<void()>> jobs_;
};

// Every request is recorded and fails, so a check ends quietly.
class FailingHttpClients final : public platform::HttpClientFactory {
public:
    std::unique_ptr<platform::HttpClient> create() const override;

    mutable std::vector<QString> requested;
};

// What an update check needs, over the fakes above.
class FakeUpdateCheck {
public:
    FakeUpdateCheck();
    ~FakeUpdateCheck();

    ui::UpdateCheckContext context(platform::Dispatcher& mainView, platform::MessageDialogs& dialogs,
                                   platform::Launcher& launcher);

    static const QString BASE_URL;

    FakePackage package;
    QueuedWorkerPool pool;
    FailingHttpClients http;

private:
    std::unique_ptr<KeLibs::INet> net_;
};

} // namespace korvane::tests
