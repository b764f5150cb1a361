#include "tests/update_e2e/UpdateSite.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished();
    }
}

QString UpdateSite::baseUrl() const
{
    if (port_ == 0)
        return {};
    return QStringLiteral("http://127.0.0.1:%1/w10/").arg(port_);
}

bool UpdateSite::startNginx()
{
    const QString root = folder_.path();
    // nginx has no port 0 it can report, so a free port is taken; another
    // process may win it in between, hence a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        const QString pid = root + QStringLiteral("/nginx.pid");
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
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->start(QStringLiteral("nginx"), {QStringLiteral("-p"), root, QStringLiteral("-c"),
                                                  root + QStringLiteral("/nginx.conf"), QStringLiteral("-e"),
                                                  root + QStringLiteral("/error.log")});
        if (!process_->waitForStarted(START_BOUND_MS)) {
            error_ = QStringLiteral("nginx did not start: ") + process_->errorString();
            return false;
        }
        // nginx writes its pid file once its sockets listen.
        (void)QTest::qWaitFor([&] { return QFile::exists(pid) || process_->state() == QProcess::NotRunning; },
                        START_BOUND_MS);
        if (process_->state() == QProcess::Running && QFile::exists(pid)) {
            port_ = port;
            return true;
        }
        process_->kill();
        process_->waitForFinished();
    }
    QFile log(root + QStringLiteral("/error.log"));
    log.open(QIODevice::ReadOnly);
    error_ = QStringLiteral("nginx did not come up: ") + QString::fromUtf8(log.readAll());
    return false;
}

bool UpdateSite::startPython()
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Port 0: the server picks one and says which.
    process_->start(QStringLiteral("python3"),
                    {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                     QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                     folder_.filePath(QStringLiteral("site"))});
    if (!process_->waitForStarted(START_BOUND_MS)) {
        error_ = QStringLiteral("python3 did not start: ") + process_->errorString();
        return false;
    }
    static const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    QByteArray output;
    (void)QTest::qWaitFor([&] {
        output += process_->readAll();
        return serving.match(QString::fromUtf8(output)).hasMatch() || process_->state() == QProcess::NotRunning;
    }, START_BOUND_MS);
    const QRegularExpressionMatch match = serving.match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        error_ = QStringLiteral("python3 http.server did not come up: ") + QString::fromUtf8(output);
        return false;
    }
    port_ = match.captured(1).toInt();
    // Its request log goes nowhere from here on.
    process_->setReadChannel(QProcess::StandardOutput);
    QObject::connect(process_.get(), &QProcess::readyRead, process_.get(), [this] { process_->readAll(); });
    return true;
}

} // namespace korvane::tests
