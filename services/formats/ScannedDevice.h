#pragma once

#include "platform/ConsoleProbe.h"
#include "services/models/DeviceFacts.h"

#include <QString>

#include <optional>

namespace korvane::scan {

// A device as the window's history remembers it.
struct RememberedDevice {
    bool known = false; // false: the history has no record of it, and the rest is empty
    bool isNew = true;  // first seen in this run
    qint64 firstSeenMs = 0; // since 1970 UTC
    qint64 lastSeenMs = 0;
    QString note;
};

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
    // "00:1a:2b:3c:4d:5e"; nothing while the host has no neighbour entry.
    std::optional<QString> mac = std::nullopt;
    // The registry's name of its maker; nothing when unknown or locally administered.
    std::optional<QString> vendor = std::nullopt;
    // "local" or "foreign" to the link's subnets; nothing when the link is unknown.
    std::optional<QString> subnet = std::nullopt;
    // With --history: what the window's device history held of it before this scan.
    std::optional<RememberedDevice> history = std::nullopt;
};

// Adds what the host found of the device: its MAC address, maker and subnet place.
void addFacts(ScannedDevice& device, const KeServices::Models::DeviceFacts& facts);

} // namespace korvane::scan
