#pragma once

#include "platform/DeviceHistory.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace korvane::platform::sqlite {

class SqliteConnection;

struct OpenedHistory {
    HistoryState state;
    std::unique_ptr<SqliteConnection> connection; // null when history is off
};

// "$XDG_STATE_HOME/korvane", or "$HOME/.local/state/korvane" when it is unset
// or not an absolute path (the base directory rules ignore a relative one).
QString historyFolder(const QString& stateHome, const QString& home);
// The same, from this process's environment.
QString historyFolderOfEnvironment();
QString historyPath(const QString& folder);

// Opens the history for this run, creating the folder (0700) and the file
// (0600) when missing, whatever the umask, and making an existing folder,
// file and journals the user's alone. A FIFO, socket, device or link in the
// file's place, or a folder or file of another user's, is left as it is and
// turns history off. A file, or a write-ahead log beside it, that is not a
// korvane history is moved aside unread into the file. A file that is no database or is
// corrupt is moved aside as devices.sqlite.corrupt-YYYYMMDD-HHMMSS (`now`,
// local time) with its journal, and a new one started; a file of a newer
// schema is opened read-only and left as it is; a disk that is read-only or
// full turns history off. Blocks on the disk: never on the UI thread.
OpenedHistory openHistory(const QString& folder, const QDateTime& now);

struct HistoryToRead {
    std::unique_ptr<SqliteConnection> connection; // null when there is none or it cannot be read
    QString path;    // the file read, or the one that stopped it
    QString failure; // why it cannot be read, in the system's words where it has some; empty when it can or there is none
    QString why;     // the path and why there is no connection ("…: no history yet")
};

// Opens an existing history read-only, never creating or changing a file,
// refusing what openHistory refuses, and any database that is not a history.
HistoryToRead openHistoryToRead(const QString& folder);

} // namespace korvane::platform::sqlite
