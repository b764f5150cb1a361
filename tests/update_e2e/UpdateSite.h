#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

namespace korvane::tests {

// A real web server on 127.0.0.1 listing a folder w10/korvane/ of empty build
// files, as the update site does. Its process ends with it.
class UpdateSite {
public:
    enum class Server { Nginx, PythonHttpServer };

    UpdateSite(Server server, const QStringList& files);
    ~UpdateSite();

    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

    // Empty when the server did not come up; then error() says why.
    QString baseUrl() const;
    QString error() const { return error_; }

private:
    bool startNginx();
    bool startPython();
    bool spawn(const QStringList& arguments, const QString& output);
    bool running();
    void stop();

    QTemporaryDir folder_;
    pid_t pid_ = 0; // started with posix_spawn: forks inside QProcess upset the thread sanitizer
    int port_ = 0;
    QString error_;
};

} // namespace korvane::tests
