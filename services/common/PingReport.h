#pragma once

#include <QString>

#include <optional>

namespace KeServices::Common {

// The process holding a port, as far as this user may see it.
struct PortHolder {
    QString name; // the command name, e.g. "nc"
    qint64 pid = 0;
};

// How one ping ended, for whoever tells the user what happened.
struct PingReport {
    enum class Outcome {
        Sent,        // left on at least one interface
        NoInterface, // no interface is up, broadcast-capable, not loopback and has an IPv4 address
        PortInUse,   // the bind failed with EADDRINUSE
        Failed,      // another bind error, or every send failed
    };
    Outcome outcome = Outcome::Sent;
    int interfacesSent = 0;           // interfaces the ping left on
    QString errorName;                // the errno name ("EACCES") for PortInUse and Failed
    std::optional<PortHolder> holder; // PortInUse: the holder, where it can be found
};

} // namespace KeServices::Common
