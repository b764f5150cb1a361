#include "tests/update_e2e/UpdateSite.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace korvane::tests {

namespace {

constexpr int START_BOUND_MS = 15000;

// A port nobody on 127.0.0.1 holds right now.
int freePort()
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(sock);
    return port;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

UpdateSite::UpdateSite(Server server, const QStringList& files)
{
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QString builds = folder_.filePath(QStringLiteral("site/w10/korvane"));
    if (!QDir().mkpath(builds)) {
        error_ = QStringLiteral("cannot create ") + builds;
        return;
    }
    for (const QString& file : files) {
        if (!writeFile(builds + u'/' + file, {})) {
            error_ = QStringLiteral("cannot create ") + file;
            return;
        }
    }
    server == Server::Nginx ? startNginx() : startPython();
}

UpdateSite::~UpdateSite()
{
    stop();
}

QString UpdateSite::baseUrl() const
{
    if (port_ == 0)
        return {};
    return QStringLiteral("http://127.0.0.1:%1/w10/").arg(port_);
}

bool UpdateSite::spawn(const QStringList& arguments, const QString& output)
{
    std::vector<QByteArray> storage;
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray outputPath = QFile::encodeName(output);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid_ = 0;
        error_ = arguments.first() + QStringLiteral(" did not start: ") + QString::fromLocal8Bit(strerror(failed));
        return false;
    }
    return true;
}

bool UpdateSite::running()
{
    if (pid_ == 0)
        return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0)
        return true;
    pid_ = 0;
    return false;
}

void UpdateSite::stop()
{
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    if (!QTest::qWaitFor([this] { return !running(); }, 10000)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

bool UpdateSite::startNginx()
{
    const QString root = folder_.path();
    const QString pid = root + QStringLiteral("/nginx.pid");
    // nginx has no port 0 it can report, so a free port is taken; another
    // process may win it in between, hence a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        QFile::remove(pid);
        const QString config = QStringLiteral(
            "daemon off;\n"
            "master_process off;\n"
            "worker_processes 1;\n"
            "pid %1/nginx.pid;\n"
            "error_log %1/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n"
            "  access_log off;\n"
            "  client_body_temp_path %1/body;\n"
            "  proxy_temp_path %1/proxy;\n"
            "  fastcgi_temp_path %1/fastcgi;\n"
            "  uwsgi_temp_path %1/uwsgi;\n"
            "  scgi_temp_path %1/scgi;\n"
            "  server { listen 127.0.0.1:%2; root %1/site; autoindex on; }\n"
            "}\n").arg(root).arg(port);
        if (!writeFile(root + QStringLiteral("/nginx.conf"), config.toUtf8())) {
            error_ = QStringLiteral("cannot write the nginx configuration");
            return false;
        }
        if (!spawn({QStringLiteral("nginx"), QStringLiteral("-p"), root, QStringLiteral("-c"),
                    root + QStringLiteral("/nginx.conf"), QStringLiteral("-e"), root + QStringLiteral("/error.log")},
                   root + QStringLiteral("/nginx.out")))
            return false;
        // nginx writes its pid file once its sockets listen.
        (void)QTest::qWaitFor([&] { return QFile::exists(pid) || !running(); }, START_BOUND_MS);
        if (running() && QFile::exists(pid)) {
            port_ = port;
            return true;
        }
        stop();
    }
    error_ = QStringLiteral("nginx did not come up: ")
           + QString::fromUtf8(readFile(root + QStringLiteral("/error.log")) + readFile(root + QStringLiteral("/nginx.out")));
    return false;
}

bool UpdateSite::startPython()
{
    const QString log = folder_.filePath(QStringLiteral("python.out"));
    // Port 0: the server picks one and says which.
    if (!spawn({QStringLiteral("python3"), QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                folder_.filePath(QStringLiteral("site"))},
               log))
        return false;
    static const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    QRegularExpressionMatch match;
    (void)QTest::qWaitFor([&] {
        match = serving.match(QString::fromUtf8(readFile(log)));
        return match.hasMatch() || !running();
    }, START_BOUND_MS);
    if (!match.hasMatch()) {
        error_ = QStringLiteral("python3 http.server did not come up: ") + QString::fromUtf8(readFile(log));
        return false;
    }
    port_ = match.captured(1).toInt();
    return true;
}

} // namespace korvane::tests
