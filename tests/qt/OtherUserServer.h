#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace korvane::qttest {

// Another user of the machine, played by a throwaway uid that has no account:
// a process of that uid listening on a Unix socket at `socket` (readable and
// writable by all), after making `lock` a folder when given, which blocks a
// lock file there. It keeps what each connection sent. Root only.
class OtherUserServer {
public:
    static constexpr uid_t UID = 61234;

    OtherUserServer(const QString& socket, const QString& lock = {});
    ~OtherUserServer();

    OtherUserServer(const OtherUserServer&) = delete;
    OtherUserServer& operator=(const OtherUserServer&) = delete;

    // Empty once it listens; otherwise why it does not.
    QString error() const { return error_; }

    // What every connection so far sent, in order: a probe of the test's own
    // is sent last and waited for, so nothing sent before it is missed.
    QStringList received();

private:
    QStringList lines();

    QString socket_;
    QTemporaryDir folder_;
    pid_t pid_ = 0;
    QString error_;
};

} // namespace korvane::qttest
