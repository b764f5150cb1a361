#include "tests/ui/FakeUpdateCheck.h"

#include "libs/INet.h"

namespace korvane::tests {

const QString FakeUpdateCheck::BASE_URL = QStringLiteral("http://127.0.0.1:9/w10/");

FakeUpdateCheck::FakeUpdateCheck() : net_(std::make_unique<KeLibs::INet>(pool, http))
{
}

FakeUpdateCheck::~FakeUpdateCheck() = default;

ui::UpdateCheckContext FakeUpdateCheck::context(platform::Dispatcher& mainView)
{
    return {package, *net_, mainView, BASE_URL};
}

} // namespace korvane::tests
