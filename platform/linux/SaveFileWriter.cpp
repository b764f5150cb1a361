#include "platform/linux/SaveFileWriter.h"

#include "platform/Log.h"
#include "platform/WorkerPool.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

DocumentWriteFailure failed(const char* step, int error)
{
    return {error, QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(error)))};
}

// A link is replaced by the file it names, not by a file of its own.
QString finalPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}

// Created with O_EXCL under a random name, so nothing already there is
// written through; 0666 lets the umask decide a new document's mode.
int createTemporary(const QString& finalName, QByteArray& temporaryName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = QFile::encodeName(finalName) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

std::optional<DocumentWriteFailure> writeAll(int fd, const QByteArray& contents)
{
    const char* data = contents.constData();
    std::size_t left = static_cast<std::size_t>(contents.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failed("write", errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

std::optional<DocumentWriteFailure> fillAndClose(int fd, const QByteArray& contents, const struct stat* existing)
{
    std::optional<DocumentWriteFailure> failure;
    if (existing && ::fchmod(fd, existing->st_mode & 07777) != 0)
        failure = failed("fchmod", errno);
    if (!failure)
        failure = writeAll(fd, contents);
    // Full disks and quotas may say so only here.
    if (!failure && ::fsync(fd) != 0)
        failure = failed("fsync", errno);
    if (::close(fd) != 0 && !failure)
        failure = failed("close", errno);
    return failure;
}

std::optional<DocumentWriteFailure> write(const QString& path, const QByteArray& contents)
{
    const QString target = finalPath(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing{};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // A FIFO or a device in its place is left as it is: renaming over it
    // would replace it, and root's /dev/null with it.
    if (exists && !S_ISREG(existing.st_mode))
        return failed("stat", S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    // A file the user may not change is not replaced behind its back.
    if (exists && ::access(targetName.constData(), W_OK) != 0)
        return failed("access", errno);
    QByteArray temporaryName;
    const int fd = createTemporary(target, temporaryName);
    if (fd < 0)
        return failed("open", errno);
    auto failure = fillAndClose(fd, contents, exists ? &existing : nullptr);
    if (!failure && ::rename(temporaryName.constData(), targetName.constData()) != 0)
        failure = failed("rename", errno);
    if (failure)
        ::unlink(temporaryName.constData());
    return failure;
}

} // namespace

SaveFileWriter::SaveFileWriter(WorkerPool& pool)
    : pool_(pool)
{
}

Async<std::optional<DocumentWriteFailure>> SaveFileWriter::WriteAsync(QString path, QByteArray contents)
{
    auto [result, completer] = Async<std::optional<DocumentWriteFailure>>::create();
    pool_.post([path = std::move(path), contents = std::move(contents), completer] {
        auto failure = write(path, contents);
        if (failure)
            qCWarning(lcPlatform) << "cannot write" << path << ":" << failure->detail;
        completer.complete(std::move(failure));
    });
    return result;
}

} // namespace korvane::platform
