#pragma once

#include <QString>

#include <cerrno>
#include <optional>
#include <system_error>

namespace korvane::platform {

// A process holding a local port, as far as this user may see it.
struct PortOwner {
    QString name; // the command name, e.g. "nc"
    qint64 pid = 0;
    friend bool operator==(const PortOwner&, const PortOwner&) = default;
};

// A bind that failed with EADDRINUSE, with the port's holder when it can be found.
class PortInUseError : public std::system_error {
public:
    explicit PortInUseError(std::optional<PortOwner> owner)
        : std::system_error(EADDRINUSE, std::generic_category(), "bind"), owner_(std::move(owner))
    {
    }

    const std::optional<PortOwner>& owner() const { return owner_; }

private:
    std::optional<PortOwner> owner_;
};

// Finds who holds a local UDP port. Reads the system's process tables, which
// takes time: call it off the UI thread.
class UdpPortOwners {
public:
    virtual ~UdpPortOwners() = default;

    // The holder of the IPv4 (or dual-stack) UDP port, or nothing when no
    // process this user may see holds it.
    virtual std::optional<PortOwner> FindUdpPortOwner(std::uint16_t port) = 0;
};

} // namespace korvane::platform
