#include "tests/qt/OtherUserServer.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace korvane::qttest {

namespace {

constexpr int BOUND_MS = 15000;
const QByteArray PROBE = "probe";

const char* const SERVER = R"(
import os, socket, sys
os.umask(0)
path, lock = sys.argv[1], sys.argv[2]
if lock:
    os.mkdir(lock)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(8)
print("ready", flush=True)
while True:
    connection, _ = server.accept()
    data = b""
    while chunk := connection.recv(65536):
        data += chunk
    connection.close()
    print("received " + data.hex(), flush=True)
)";

bool sendTo(const QString& path, const QByteArray& bytes)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                   && ::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return sent;
}

} // namespace

OtherUserServer::OtherUserServer(const QString& socket, const QString& lock) : socket_(socket)
{
    if (::geteuid() != 0) {
        error_ = QStringLiteral("playing another user needs root");
        return;
    }
    const QByteArray uid = QByteArray::number(UID);
    std::vector<QByteArray> storage = {"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                                       // Debian's, not one from a folder of root's that the other user cannot enter
                                       "/usr/bin/python3",
                                       "-c", SERVER, QFile::encodeName(socket), QFile::encodeName(lock)};
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray log = QFile::encodeName(folder_.filePath(QStringLiteral("server.log")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Spawned, not forked: a fork of this threaded process upsets the thread sanitizer.
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = 0;
        error_ = QStringLiteral("setpriv did not start: ") + QString::fromLocal8Bit(std::strerror(failed));
        return;
    }
    const auto exited = [this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; };
    bool gone = false;
    if (!QTest::qWaitFor([&] { return lines().contains(QStringLiteral("ready")) || (gone = exited()); }, BOUND_MS)
        || gone) {
        if (gone)
            pid_ = 0;
        error_ = QStringLiteral("the other user's server did not listen: ") + lines().join(u'\n');
    }
}

OtherUserServer::~OtherUserServer()
{
    if (pid_ == 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

QStringList OtherUserServer::lines()
{
    QFile log(folder_.filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList OtherUserServer::received()
{
    const QString probe = QStringLiteral("received ") + QString::fromLatin1(PROBE.toHex());
    if (!sendTo(socket_, PROBE) || !QTest::qWaitFor([&] { return lines().contains(probe); }, BOUND_MS))
        return {QStringLiteral("the probe did not arrive")};
    QStringList received;
    for (const QString& line : lines()) {
        if (line == probe)
            break;
        if (line.startsWith(QStringLiteral("received ")))
            received.push_back(QString::fromUtf8(QByteArray::fromHex(line.mid(9).toLatin1())));
    }
    return received;
}

} // namespace korvane::qttest
