#pragma once

#include "platform/Dispatcher.h"

#include <memory>

class QObject;

namespace korvane::platform {

// A dispatcher on the Qt event loop of the thread that constructs it (the GUI
// thread). Work goes through posted events, so High work overtakes Normal work
// still in the queue. Work still queued when it is destroyed is dropped.
class QtDispatcher final : public Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;

    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    Async<void> RunAsync(DispatchPriority priority, std::function<void()> work) override;

private:
    std::unique_ptr<QObject> receiver_;
};

} // namespace korvane::platform
