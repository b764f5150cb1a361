#include "platform/qt/QtSingleInstance.h"

#include "platform/Log.h"
#include "platform/package/BuildPackage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

// A launch is one argument string; anything longer is not a launch of ours.
constexpr qint64 MaxLaunchBytes = 64 * 1024;
constexpr int HandOverTimeoutMs = 5000;

// The socket's address, or false when the path does not fit one.
bool addressOf(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

// Connects to the running process, or gives -1 (errno set).
int connectTo(const sockaddr_un& address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Writes all of `bytes` within the deadline.
bool writeAll(int fd, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))) <= 0)
            return false;
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

// One handed-over launch on its way in.
struct QtSingleInstance::Connection {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray bytes;
    bool dropped = false;
};

namespace {

// Two processes compete for the discovery port only within one network
// namespace, so the instance is one per user and namespace.
QString networkNamespace()
{
    struct stat info {};
    if (::stat("/proc/self/ns/net", &info) != 0)
        return {};
    return QStringLiteral("-net%1").arg(static_cast<qulonglong>(info.st_ino));
}

// Why `path` is not this user's alone, or empty when it is. Not following a
// link: a link someone else made could point anywhere later.
QString notPrivate(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a directory");
    if (info.st_uid != ::getuid())
        return QStringLiteral("owned by uid %1").arg(info.st_uid);
    if ((info.st_mode & 0777) != 0700)
        return QStringLiteral("mode %1, not 0700").arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return {};
}

QString serverNameIn(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("%1-%2").arg(BuildPackage::applicationId()).arg(::getuid())
                                 + networkNamespace());
}

} // namespace

QtSingleInstance::QtSingleInstance(QString folder) : serverName_(serverNameIn(folder)) {}

QtSingleInstance::~QtSingleInstance()
{
    // Each notifier goes before its descriptor.
    for (auto& connection : connections_) {
        connection->notifier.reset();
        ::close(connection->fd);
    }
    serverNotifier_.reset();
    if (server_ >= 0)
        ::close(server_);
}

QString QtSingleInstance::defaultFolder()
{
    return privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
}

QString QtSingleInstance::privateFolder(const QString& runtimeDir, const QString& tempDir)
{
    if (runtimeDir.startsWith(u'/')) {
        const QString why = notPrivate(runtimeDir);
        if (why.isEmpty())
            return runtimeDir;
        qCWarning(lcApp, "XDG_RUNTIME_DIR %s is not this user's alone (%s); using a folder of korvane's own",
                  qUtf8Printable(runtimeDir), qUtf8Printable(why));
    }
    const QString own = QDir(tempDir).filePath(QStringLiteral("korvane-%1").arg(::getuid()));
    const QByteArray path = QFile::encodeName(own);
    // The umask may take bits from mkdir's mode, never add them; chmod sets exactly 0700.
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);
    const QString why = notPrivate(own);
    if (why.isEmpty())
        return own;
    qCWarning(lcApp, "%s is not this user's alone (%s): another user may have made it; every start of korvane "
                     "now opens a window of its own",
              qUtf8Printable(own), qUtf8Printable(why));
    return {};
}

bool QtSingleInstance::claimOrHandOver(const QString& arguments)
{
    if (serverName_.isEmpty())
        return true; // no private folder, as privateFolder() said
    lock_ = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
    // The lock, not the socket, decides who runs: a socket file left by a
    // crashed process is removed only by the holder of the lock.
    if (lock_->tryLock(0))
        return listen();
    lock_.reset();

    // The running process may still be on its way to listening.
    QDeadlineTimer deadline(HandOverTimeoutMs);
    sockaddr_un address;
    if (!addressOf(serverName_, address)) {
        qCWarning(lcApp, "the path %s is too long for a local socket", qUtf8Printable(serverName_));
        return false;
    }
    int fd = -1;
    while ((fd = connectTo(address)) < 0) {
        if (deadline.hasExpired()) {
            qCWarning(lcApp, "the running korvane does not answer at %s (%s); this start opens a window of its own",
                      qUtf8Printable(serverName_), std::strerror(errno));
            return true;
        }
        QThread::msleep(50);
    }
    // Nothing goes to a server of another user, whoever made the socket.
    ucred server{};
    socklen_t length = sizeof server;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &server, &length) != 0 || server.uid != ::getuid()) {
        qCWarning(lcApp, "the socket at %s is served by uid %u, not by this user; the launch is not handed over "
                         "and this start opens a window of its own",
                  qUtf8Printable(serverName_), static_cast<unsigned>(server.uid));
        ::close(fd);
        return true;
    }
    const bool handed = writeAll(fd, arguments.toUtf8(), deadline);
    if (!handed)
        qCWarning(lcApp, "handing the launch over failed (%s); this start opens a window of its own",
                  std::strerror(errno));
    ::close(fd);
    return !handed;
}

void QtSingleInstance::SetLaunchReceived(std::function<void(const QString& arguments)> handler)
{
    launchReceived_ = std::move(handler);
}

bool QtSingleInstance::listen()
{
    // Still the one that runs if this fails: later starts then fail to hand over and say so.
    const auto fail = [this](const char* step) {
        qCWarning(lcApp, "cannot listen for later starts at %s: %s %s", qUtf8Printable(serverName_), step,
                  std::strerror(errno));
        if (server_ >= 0)
            ::close(server_);
        server_ = -1;
        return true;
    };
    sockaddr_un address;
    if (!addressOf(serverName_, address)) {
        errno = ENAMETOOLONG;
        return fail("address");
    }
    // Holding the lock, a socket file found here is one left by a crash.
    ::unlink(address.sun_path);
    server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server_ < 0)
        return fail("socket");
    // The socket is the user's alone from the moment it exists.
    const mode_t mask = ::umask(0177);
    const int bound = ::bind(server_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(mask);
    if (bound != 0)
        return fail("bind");
    if (::listen(server_, 8) != 0)
        return fail("listen");
    serverNotifier_ = std::make_unique<QSocketNotifier>(server_, QSocketNotifier::Read);
    QObject::connect(serverNotifier_.get(), &QSocketNotifier::activated, serverNotifier_.get(), [this] { accept(); });
    return true;
}

void QtSingleInstance::accept()
{
    for (;;) {
        const int fd = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            qCWarning(lcApp, "ignored a launch handed over by another user (uid %u)", static_cast<unsigned>(peer.uid));
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Connection* raw = connection.get();
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                         [this, raw] { read(*raw); });
        connections_.push_back(std::move(connection));
    }
}

void QtSingleInstance::read(Connection& connection)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0)
            break; // the whole launch has arrived, or the peer went away
        if (connection.dropped)
            continue;
        connection.bytes.append(buffer, n);
        if (connection.bytes.size() <= MaxLaunchBytes)
            continue;
        qCWarning(lcApp, "dropped a handed-over launch longer than %lld bytes", static_cast<long long>(MaxLaunchBytes));
        connection.dropped = true;
        connection.bytes.clear();
    }
    const bool deliver = !connection.dropped && launchReceived_;
    const QString arguments = QString::fromUtf8(connection.bytes);
    drop(connection);
    if (deliver)
        launchReceived_(arguments);
}

void QtSingleInstance::drop(Connection& connection)
{
    // Called from the connection's own notifier: it goes once control is back in the loop.
    connection.notifier->setEnabled(false);
    connection.notifier.release()->deleteLater();
    ::close(connection.fd);
    std::erase_if(connections_, [&](const auto& item) { return item.get() == &connection; });
}

} // namespace korvane::platform
