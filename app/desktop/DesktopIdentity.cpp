#include "app/desktop/DesktopIdentity.h"

#include "platform/Async.h"
#include "platform/Dispatcher.h"
#include "platform/WorkerPool.h"
#include "platform/package/BuildPackage.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <vector>

// The resource lives in a static library, so it is registered by hand, and
// that is done outside any namespace.
static void registerBuiltInIcon()
{
    Q_INIT_RESOURCE(korvane_icons);
}

namespace korvane {

namespace {

// One render per size, named SIZE.png. QImage may be read on any thread.
std::vector<QImage> readBuiltInRenders()
{
    std::vector<QImage> renders;
    const QDir folder(QStringLiteral(":/korvane/icons"));
    for (const QString& name : folder.entryList(QDir::Files)) {
        QImage render(folder.filePath(name));
        if (!render.isNull())
            renders.push_back(std::move(render));
    }
    return renders;
}

void setWindowIcon(const std::vector<QImage>& renders)
{
    QIcon builtIn;
    for (const QImage& render : renders)
        builtIn.addPixmap(QPixmap::fromImage(render));
    QApplication::setWindowIcon(QIcon::fromTheme(platform::BuildPackage::applicationId(), builtIn));
}

void nameDesktopEntry()
{
    registerBuiltInIcon();
    QGuiApplication::setDesktopFileName(platform::BuildPackage::applicationId());
}

} // namespace

void DesktopIdentity::apply()
{
    nameDesktopEntry();
    setWindowIcon(readBuiltInRenders());
}

void DesktopIdentity::applyInBackground(platform::WorkerPool& workers, platform::Dispatcher& ui)
{
    nameDesktopEntry();
    // Asked at the UI thread's first turn, once the window is built and the
    // first ping has left: on a machine of two cores the worker would take
    // one of them from those while Qt's image plugins load.
    ui.RunAsync(platform::DispatchPriority::Normal, [&workers, &ui] {
        workers.post([&ui] {
            auto renders = std::make_shared<std::vector<QImage>>(readBuiltInRenders());
            ui.RunAsync(platform::DispatchPriority::Normal, [renders] { setWindowIcon(*renders); });
        });
    });
}

} // namespace korvane
