#include "platform/qt/QtApplicationModel.h"

#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtSingleInstance.h"

#include <QApplication>

#include <cstdlib>
#include <exception>

namespace korvane::platform {

namespace {

// An exception escaping the application object is an unhandled error.
template <class F>
void callApplication(F&& call)
{
    try {
        call();
    } catch (...) {
        qCCritical(lcApp, "unhandled error: %s", qUtf8Printable(exceptionText()));
        std::abort();
    }
}

} // namespace

QtApplicationModel::QtApplicationModel(QStringList arguments, QString instanceFolder)
    : arguments_(std::move(arguments)), instanceFolder_(std::move(instanceFolder))
{
}

void QtApplicationModel::Start(ApplicationInitializationCallback callback)
{
    const QString launchArguments = arguments_.mid(1).join(u' ');
    QtSingleInstance instance(instanceFolder_);
    if (!instance.claimOrHandOver(launchArguments))
        return;

    QtApplicationHost host;
    host_ = &host;
    std::unique_ptr<Application> application;
    callApplication([&] { application = callback(host); });
    host.SetApplication(application.get());

    instance.SetLaunchReceived([&](const QString& arguments) {
        callApplication([&] { application->OnLaunched(LaunchActivatedEventArgs{false, arguments}); });
    });
    callApplication([&] { application->OnLaunched(LaunchActivatedEventArgs{false, launchArguments}); });

    QApplication::exec();

    instance.SetLaunchReceived({});
    // The page and its discovery end first; the work they left queued then
    // runs against nothing and lets its waiting steps finish.
    host.Current().SetContent(nullptr);
    QCoreApplication::processEvents();
    host.SetApplication(nullptr);
    application.reset();
    host_ = nullptr;
}

} // namespace korvane::platform
