#include "tests/update_e2e/ObservedLauncher.h"

#include <exception>

namespace korvane::tests {

namespace {

platform::Task forward(platform::Async<bool> launched, platform::Async<bool>::Completer completer,
                       std::vector<bool>& answers)
{
    bool started = false;
    try {
        started = co_await launched;
    } catch (...) {
        answers.push_back(false);
        completer.fail(std::current_exception());
        co_return;
    }
    answers.push_back(started);
    completer.complete(started);
}

} // namespace

platform::Async<bool> ObservedLauncher::LaunchUriAsync(const QUrl& uri)
{
    auto [async, completer] = platform::Async<bool>::create();
    forward(launcher_.LaunchUriAsync(uri), completer, answers);
    return async;
}

} // namespace korvane::tests
