#include "tests/update/FakeLauncher.h"

namespace korvane::tests {

platform::Async<bool> FakeLauncher::LaunchUriAsync(const QUrl& uri)
{
    launched.push_back(uri);
    return platform::Async<bool>::completed(true);
}

} // namespace korvane::tests
