#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLockFile;
class QSocketNotifier;

namespace korvane::platform {

// One running process per user and network namespace (the scope in which two
// processes would compete for the discovery port): the first start takes a
// lock and listens on a local socket in the user's runtime folder; a later
// start hands its launch argument string to it over that socket and ends.
// The socket is a plain Unix socket (no network library at start-up); it is
// the user's alone (mode 0600), and a peer of another user is not heard.
class QtSingleInstance {
public:
    // `folder` holds the lock and the socket: the user's runtime folder.
    explicit QtSingleInstance(QString folder);
    ~QtSingleInstance();

    QtSingleInstance(const QtSingleInstance&) = delete;
    QtSingleInstance& operator=(const QtSingleInstance&) = delete;

    // True when this process is the one that runs; otherwise `arguments`
    // has been handed to the running one (or could not be: then logged).
    bool claimOrHandOver(const QString& arguments);

    // Called on the UI thread with each handed-over argument string.
    void SetLaunchReceived(std::function<void(const QString& arguments)> handler);

    QString serverName() const { return serverName_; }

    // The user's runtime folder: XDG_RUNTIME_DIR, or the temporary folder.
    static QString defaultFolder();

private:
    struct Connection;

    bool listen();
    void accept();
    void read(Connection& connection);
    void drop(Connection& connection);

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    int server_ = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::function<void(const QString&)> launchReceived_;
};

} // namespace korvane::platform
