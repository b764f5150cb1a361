#include "tests/fakes/FakeDesktopNotifications.h"

namespace korvane::fakes {

void FakeDesktopNotifications::Show(const QString& summary, const QString& body, std::function<void()> activated)
{
    shown.push_back({summary, body, std::move(activated)});
}

} // namespace korvane::fakes
