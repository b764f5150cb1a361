#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace korvane::platform {

// One running process per user and network namespace (the scope in which two
// processes would compete for the discovery port): the first start takes a
// lock and listens on a local socket in the user's runtime folder; a later
// start hands its launch argument string to it over that socket and ends.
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
    bool listen();
    void accept();

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void(const QString&)> launchReceived_;
};

} // namespace korvane::platform
