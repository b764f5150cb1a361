#pragma once

#include "tests/fakes/FakeHttpClients.h"
#include "tests/fakes/FakePackage.h"
#include "tests/fakes/FakeWorkerPool.h"
#include "ui/UpdateCheck.h"

#include <QString>

#include <memory>

namespace KeLibs {
class INet;
}

namespace korvane::tests {

// What an update check needs: fetch jobs wait until the test runs them, and
// every request is recorded and fails, so a check ends quietly.
class FakeUpdateCheck {
public:
    FakeUpdateCheck();
    ~FakeUpdateCheck();

    ui::UpdateCheckContext context(platform::Dispatcher& mainView);

    static const QString BASE_URL;

    fakes::FakePackage package{QStringLiteral("korvane"), {1, 0, 12, 0}};
    fakes::FakeWorkerPool pool;
    fakes::FakeHttpClients http;

private:
    std::unique_ptr<KeLibs::INet> net_;
};

} // namespace korvane::tests
