#pragma once

#include "platform/Async.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace korvane::platform {
class Clipboard;
class Launcher;
class MessageDialogs;
} // namespace korvane::platform

namespace korvane::ui {

// What opening an address needs of the desktop. UI thread only.
struct ConsoleDesktop {
    platform::Launcher& launcher;
    platform::Clipboard& clipboard;
    platform::MessageDialogs& dialogs;
};

// "http://" + IP + ":8080/", joined as text exactly as discovery reported the IP.
QString consoleAddress(const QString& ip);

// One run of the console button for the device address taken at the press:
// launches http://IP:8080/, or puts it on the clipboard and says so.
platform::Task openConsole(QString ip, ConsoleDesktop desktop);

// Launches `uri`; when no handler starts, the launcher fails or there is no
// web address to launch, puts `address` on the clipboard and says so.
platform::Task openAddress(QString address, std::optional<QUrl> uri, ConsoleDesktop desktop);

} // namespace korvane::ui
