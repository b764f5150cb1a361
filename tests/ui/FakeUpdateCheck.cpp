#include "tests/ui/FakeUpdateCheck.h"

#include "libs/INet.h"

namespace korvane::tests {

const QString FakeUpdateCheck::BASE_URL = QStringLiteral("http://127.0.0.1:9/w10/");

FakeUpdateCheck::FakeUpdateCheck() : net_(std::make_unique<KeLibs::INet>(pool, http))
{
}

FakeUpdateCheck::~FakeUpdateCheck() = default;

ui::UpdateCheckContext FakeUpdateCheck::context(platform::Dispatcher& mainView, platform::MessageDialogs& dialogs,
                                                platform::Launcher& launcher)
{
    return {package, *net_, mainView, dialogs, launcher, BASE_URL};
}

} // namespace korvane::tests
