#include "platform/linux/SaveFileWriter.h"

#include "platform/Log.h"
#include "platform/WorkerPool.h"

#include <QSaveFile>

namespace korvane::platform {

namespace {

std::optional<QString> write(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

SaveFileWriter::SaveFileWriter(WorkerPool& pool)
    : pool_(pool)
{
}

Async<std::optional<QString>> SaveFileWriter::WriteAsync(QString path, QByteArray contents)
{
    auto [result, completer] = Async<std::optional<QString>>::create();
    pool_.post([path = std::move(path), contents = std::move(contents), completer] {
        auto failure = write(path, contents);
        if (failure)
            qCWarning(lcPlatform) << "cannot write" << path << ":" << *failure;
        completer.complete(std::move(failure));
    });
    return result;
}

} // namespace korvane::platform
