#include "app/desktop/DesktopIdentity.h"

#include "platform/package/BuildPackage.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

// The resource lives in a static library, so it is registered by hand, and
// that is done outside any namespace.
static void registerBuiltInIcon()
{
    Q_INIT_RESOURCE(korvane_icons);
}

namespace korvane {

void DesktopIdentity::apply()
{
    registerBuiltInIcon();
    const QString id = platform::BuildPackage::applicationId();
    QGuiApplication::setDesktopFileName(id);

    // One render per size, named SIZE.png.
    QIcon builtIn;
    const QDir renders(QStringLiteral(":/korvane/icons"));
    for (const QString& name : renders.entryList(QDir::Files))
        builtIn.addFile(renders.filePath(name));
    QApplication::setWindowIcon(QIcon::fromTheme(id, builtIn));
}

} // namespace korvane
