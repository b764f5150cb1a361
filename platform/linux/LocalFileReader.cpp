#include "platform/linux/LocalFileReader.h"

#include <QFile>

namespace korvane::platform {

std::optional<QByteArray> LocalFileReader::ReadFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace korvane::platform
