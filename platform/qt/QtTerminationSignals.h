#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace korvane::platform {

// Turns SIGTERM and SIGINT into a call on the UI thread, so that ending the
// session or pressing Ctrl+C closes the window like a person does.
class QtTerminationSignals {
public:
    explicit QtTerminationSignals(std::function<void()> onTerminate);
    ~QtTerminationSignals();

    QtTerminationSignals(const QtTerminationSignals&) = delete;
    QtTerminationSignals& operator=(const QtTerminationSignals&) = delete;

private:
    std::function<void()> onTerminate_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace korvane::platform
