#include "platform/qt/QtApplicationHost.h"

#include "platform/Log.h"
#include "platform/qt/QtFrame.h"
#include "platform/qt/QtWindow.h"

#include <QGuiApplication>
#include <QWidget>

namespace korvane::platform {

namespace {

class ImmediateDeferral final : public SuspendingDeferral {
public:
    void Complete() override { qCDebug(lcApp, "suspension acknowledged"); }
};

class Suspension final : public SuspendingOperation {
public:
    std::shared_ptr<SuspendingDeferral> GetDeferral() override { return std::make_shared<ImmediateDeferral>(); }
};

} // namespace

QtApplicationHost::QtApplicationHost() : window_(std::make_unique<QtWindow>())
{
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &window_->widget(),
                     [this](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationSuspended || !suspending_)
                             return;
                         Suspension operation;
                         SuspendingEventArgs args{operation};
                         suspending_(args);
                     });
}

QtApplicationHost::~QtApplicationHost() = default;

Window& QtApplicationHost::Current()
{
    return *window_;
}

std::unique_ptr<Frame> QtApplicationHost::CreateFrame()
{
    return std::make_unique<QtFrame>([this]() -> XamlMetadataProvider* { return application_; });
}

void QtApplicationHost::SetSuspending(std::function<void(SuspendingEventArgs&)> handler)
{
    suspending_ = std::move(handler);
}

void QtApplicationHost::SetApplication(Application* application)
{
    application_ = application;
}

} // namespace korvane::platform
