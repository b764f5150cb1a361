#include "platform/qt/QtSingleInstance.h"

#include "platform/Log.h"
#include "platform/package/BuildPackage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

// A launch is one argument string; anything longer is not a launch of ours.
constexpr qint64 MaxLaunchBytes = 64 * 1024;
constexpr int HandOverTimeoutMs = 5000;

} // namespace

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

} // namespace

QtSingleInstance::QtSingleInstance(QString folder)
    : serverName_(QDir(folder).filePath(QStringLiteral("%1-%2").arg(BuildPackage::applicationId()).arg(::getuid())
                                        + networkNamespace()))
{
}

QtSingleInstance::~QtSingleInstance() = default;

QString QtSingleInstance::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

bool QtSingleInstance::claimOrHandOver(const QString& arguments)
{
    lock_ = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
    // The lock, not the socket, decides who runs: a socket file left by a
    // crashed process is removed only by the holder of the lock.
    if (lock_->tryLock(0))
        return listen();
    lock_.reset();

    // The running process may still be on its way to listening.
    QDeadlineTimer deadline(HandOverTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired()) {
            qCWarning(lcApp, "the running korvane does not answer at %s: %s", qUtf8Printable(serverName_),
                      qUtf8Printable(socket.errorString()));
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(arguments.toUtf8());
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState &&
        !socket.waitForDisconnected(static_cast<int>(deadline.remainingTime())))
        qCWarning(lcApp, "handing the launch over failed: %s", qUtf8Printable(socket.errorString()));
    return false;
}

void QtSingleInstance::SetLaunchReceived(std::function<void(const QString& arguments)> handler)
{
    launchReceived_ = std::move(handler);
}

bool QtSingleInstance::listen()
{
    QLocalServer::removeServer(serverName_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        // Still the one that runs: later starts then fail to hand over and say so.
        qCWarning(lcApp, "cannot listen for later starts at %s: %s", qUtf8Printable(serverName_),
                  qUtf8Printable(server_->errorString()));
        return true;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { accept(); });
    return true;
}

void QtSingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        struct Launch {
            QByteArray bytes;
            bool dropped = false;
        };
        auto launch = std::make_shared<Launch>();
        auto read = [socket, launch] {
            if (launch->dropped)
                return;
            launch->bytes.append(socket->readAll());
            if (launch->bytes.size() <= MaxLaunchBytes)
                return;
            qCWarning(lcApp, "dropped a handed-over launch longer than %lld bytes",
                      static_cast<long long>(MaxLaunchBytes));
            launch->dropped = true;
            launch->bytes.clear();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, launch, read] {
            read();
            socket->deleteLater();
            if (launch->dropped || !launchReceived_)
                return;
            launchReceived_(QString::fromUtf8(launch->bytes));
        });
    }
}

} // namespace korvane::platform
