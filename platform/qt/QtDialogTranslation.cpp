#include "platform/qt/QtDialogTranslation.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

namespace korvane::platform {

void QtDialogTranslation::install(const QString& fromExecutable)
{
    // Lives as long as the application: Qt keeps only a pointer.
    static QTranslator translator;
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(fromExecutable);
    if (!translator.load(path)) {
        qCWarning(lcPlatform) << "no Vietnamese for Qt's dialogs: cannot load" << QDir::cleanPath(path);
        return;
    }
    QCoreApplication::installTranslator(&translator);
}

} // namespace korvane::platform
