#pragma once

#include "platform/ConsoleProbe.h"

#include <QString>

#include <optional>

namespace korvane::scan {

// One device as korvane-scan prints it, as received: the formatters make the
// texts printable.
struct ScannedDevice {
    QString address;
    QString name;                 // the display name
    QString realName;             // the device's name as it reported it
    std::optional<QString> model; // nothing for a reply without a model code (--all)
    QString interface;            // where the reply arrived
    qint64 elapsedMs = 0;         // from the ping it answered
    // How its web console answered, with --check-console; nothing when the check did not end.
    std::optional<platform::ConsoleAnswer> console = std::nullopt;
};

} // namespace korvane::scan
