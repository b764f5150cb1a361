#include "platform/qt/QtDispatcher.h"

#include "platform/Async.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace korvane::platform {

namespace {

const QEvent::Type WorkEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(WorkEventType), work_(std::move(work)) {}
    void run() { work_(); }

private:
    std::function<void()> work_;
};

class WorkReceiver final : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != WorkEventType)
            return QObject::event(event);
        static_cast<WorkEvent*>(event)->run();
        return true;
    }
};

} // namespace

QtDispatcher::QtDispatcher() : receiver_(std::make_unique<WorkReceiver>())
{
    makeCurrent(this);
}

QtDispatcher::~QtDispatcher()
{
    releaseCurrent(this);
}

Async<void> QtDispatcher::RunAsync(DispatchPriority priority, std::function<void()> work)
{
    auto [async, completer] = Async<void>::create();
    auto item = [work = std::move(work), completer] {
        try {
            work();
        } catch (...) {
            // An exception must not unwind through the event loop: it goes to the awaiter.
            qCWarning(lcPlatform, "dispatched work ended by an exception");
            completer.fail(std::current_exception());
            return;
        }
        completer.complete();
    };
    // postEvent is thread-safe and takes ownership of the event.
    QCoreApplication::postEvent(receiver_.get(), new WorkEvent(std::move(item)),
                                priority == DispatchPriority::High ? Qt::HighEventPriority
                                                                   : Qt::NormalEventPriority);
    return async;
}

} // namespace korvane::platform
