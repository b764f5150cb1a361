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
// lock and listens on a local socket in a folder that only the user may
// write; a later start hands its launch argument string to it over that
// socket and ends. The socket is a plain Unix socket (no network library at
// start-up); it is the user's alone (mode 0600), and a launch goes only to a
// server of the same user and is taken only from a client of the same user.
class QtSingleInstance {
public:
    // `folder` holds the lock and the socket: privateFolder()'s answer. With
    // none (empty), every start runs on its own.
    explicit QtSingleInstance(QString folder);
    ~QtSingleInstance();

    QtSingleInstance(const QtSingleInstance&) = delete;
    QtSingleInstance& operator=(const QtSingleInstance&) = delete;

    // False when `arguments` has been handed to the running process, so this
    // one ends. True when this process opens its window: it is the one that
    // runs, or no running one of this user took the launch (then logged).
    bool claimOrHandOver(const QString& arguments);

    // Called on the UI thread with each handed-over argument string.
    void SetLaunchReceived(std::function<void(const QString& arguments)> handler);

    QString serverName() const { return serverName_; }

    // privateFolder() of XDG_RUNTIME_DIR and the temporary folder.
    static QString defaultFolder();

    // A folder that is this user's alone, as the XDG base directories demand
    // of a runtime folder (a real directory, not a link, owned by the user,
    // mode 0700): `runtimeDir` when it is one, else korvane-UID in `tempDir`,
    // made so if it does not exist. Empty when neither is the user's alone:
    // another user may have made it to catch or block our launches.
    static QString privateFolder(const QString& runtimeDir, const QString& tempDir);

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
