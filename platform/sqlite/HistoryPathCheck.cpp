#include "platform/sqlite/HistoryPathCheck.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform::sqlite {

namespace {

using Verdict = PathCheck::Verdict;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

PathCheck failed(int error)
{
    return {Verdict::Failed, error};
}

// The kind and owner of what `fd` holds, and its mode made `mode` if asked.
PathCheck judge(int fd, mode_t kind, mode_t mode, Tighten tighten)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return failed(errno);
    if ((status.st_mode & S_IFMT) != kind)
        return {Verdict::NotARegularFile, 0};
    if (status.st_uid != ::geteuid())
        return {Verdict::OtherOwner, 0};
    if (tighten == Tighten::Yes && (status.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        return failed(errno);
    return {};
}

} // namespace

PathCheck checkHistoryFolder(const QString& folder, Tighten tighten)
{
    const QByteArray native = QFile::encodeName(folder);
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() >= 0)
        return judge(fd.get(), S_IFDIR, 0700, tighten);
    int error = errno;
    if (error == EACCES) {
        // A folder one may search but not list still holds a readable file.
        const Descriptor path(::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (path.get() >= 0)
            return judge(path.get(), S_IFDIR, 0700, Tighten::No);
        error = errno;
    }
    if (error == ENOENT)
        return {Verdict::Missing, 0};
    if (error == ENOTDIR)
        return {Verdict::NotARegularFile, 0};
    return failed(error);
}

PathCheck checkHistoryFile(const QString& path, Tighten tighten)
{
    const QByteArray native = QFile::encodeName(path);
    // A FIFO opens at once without a writer; a device without its side
    // effects on a terminal.
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {Verdict::Missing, 0};
        if (error == ELOOP)
            return {Verdict::SymbolicLink, 0};
        // A socket, or a device without a driver, cannot be opened; a file
        // of another user's may not be. Say which it is.
        struct stat status {};
        if ((error == ENXIO || error == EACCES || error == EOPNOTSUPP)
            && ::lstat(native.constData(), &status) == 0) {
            if (!S_ISREG(status.st_mode))
                return {Verdict::NotARegularFile, 0};
            if (status.st_uid != ::geteuid())
                return {Verdict::OtherOwner, 0};
        }
        return failed(error);
    }
    return judge(fd.get(), S_IFREG, 0600, tighten);
}

QString pathCheckReason(const PathCheck& check)
{
    switch (check.verdict) {
    case Verdict::Usable:
        return {};
    case Verdict::Missing:
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    case Verdict::NotARegularFile:
        return QStringLiteral("not a regular file, left as it is");
    case Verdict::SymbolicLink:
        return QStringLiteral("a symbolic link, never followed");
    case Verdict::OtherOwner:
        return QStringLiteral("owned by another user");
    case Verdict::Failed:
        return QString::fromLocal8Bit(std::strerror(check.error));
    }
    return {};
}

} // namespace korvane::platform::sqlite
