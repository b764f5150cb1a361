#include "tests/fakes/FakeLauncher.h"

namespace korvane::fakes {

platform::Async<bool> FakeLauncher::LaunchUriAsync(const QUrl& uri)
{
    launched.push_back(uri);
    return platform::Async<bool>::completed(result);
}

} // namespace korvane::fakes
